// The table of the search's forms, and the one choice among them that
// find_keyword makes when the tool starts. The forms themselves are in
// keyword_search_plain.cc and the files of the vector forms.

#include "keyword_search.h"

// Whether the processor and the system run AVX2 and AVX-512, in the words
// of each compiler or C library.
#if defined(_MSC_VER)

#if NIMBREL_AVX2_SEARCH || NIMBREL_AVX512_SEARCH
#include <intrin.h>
#include <immintrin.h>

namespace {

/// The processor's extended features (leaf 7's EBX) if the system saves
/// each register state in `states` (XCR0's bits), else none.
int extended_features_if_saved(unsigned long long states) {
  int registers[4];
  __cpuid(registers, 0);
  if (registers[0] < 7) return 0;
  __cpuid(registers, 1);
  // The processor has AVX, and the system has turned XSAVE on.
  constexpr int kOsSavesRegisters = 1 << 27, kAvx = 1 << 28;
  if ((registers[2] & (kOsSavesRegisters | kAvx)) !=
      (kOsSavesRegisters | kAvx))
    return 0;
  if ((_xgetbv(0) & states) != states) return 0;
  __cpuidex(registers, 7, 0);
  return registers[1];
}

#if NIMBREL_AVX2_SEARCH
/// Whether this processor, and the system, run AVX2 instructions.
bool processor_has_avx2() {
  constexpr unsigned long long kSseAndAvxState = 0x6;
  constexpr int kAvx2 = 1 << 5;
  return (extended_features_if_saved(kSseAndAvxState) & kAvx2) != 0;
}
#endif

#if NIMBREL_AVX512_SEARCH
/// Whether this processor, and the system, run AVX-512 F and BW.
bool processor_has_avx512() {
  // The SSE and AVX state, and the mask registers and both halves of the
  // upper vector registers.
  constexpr unsigned long long kAvx512State = 0xe6;
  constexpr int kAvx512F = 1 << 16, kAvx512Bw = 1 << 30;
  return (extended_features_if_saved(kAvx512State) & (kAvx512F | kAvx512Bw)) ==
         (kAvx512F | kAvx512Bw);
}
#endif

}  // namespace
#endif

#else

#if (NIMBREL_AVX2_SEARCH || NIMBREL_AVX512_SEARCH) && \
    __has_include(<sys/platform/x86.h>)
// The header is written for C, whose bool is _Bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
namespace {

// As the C library found when the process started, the system's saving of
// the registers included. Asking the processor again would cost
// microseconds in a virtual machine, whose host answers.

#if NIMBREL_AVX2_SEARCH
/// Whether this processor, and the system, run AVX2 instructions.
bool processor_has_avx2() { return CPU_FEATURE_ACTIVE(AVX2); }
#endif

#if NIMBREL_AVX512_SEARCH
/// Whether this processor, and the system, run AVX-512 F and BW.
bool processor_has_avx512() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
}
#endif

}  // namespace
#elif NIMBREL_AVX2_SEARCH || NIMBREL_AVX512_SEARCH
namespace {

// Also false where the system doesn't save the registers.

#if NIMBREL_AVX2_SEARCH
/// Whether this processor, and the system, run AVX2 instructions.
bool processor_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

#if NIMBREL_AVX512_SEARCH
/// Whether this processor, and the system, run AVX-512 F and BW.
bool processor_has_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#endif

}  // namespace
#endif

#endif

std::vector<KeywordSearchForm> keyword_search_forms() {
  // The vector forms of this processor family that the build has.
  // NIMBREL_PLAIN_SCAN builds none; NIMBREL_AVX2_SEARCH and
  // NIMBREL_AVX512_SEARCH say that the AVX2 and the AVX-512 files were built.
  return {
      {"plain", find_keyword_plain, true},
#if NIMBREL_PLAIN_SCAN
#elif defined(__x86_64__) || defined(_M_X64)
      // Every x86-64 processor has SSE2.
      {"sse2", find_keyword_sse2, true},
#if NIMBREL_AVX2_SEARCH
      {"avx2", find_keyword_avx2, processor_has_avx2()},
#endif
#if NIMBREL_AVX512_SEARCH
      {"avx512", find_keyword_avx512, processor_has_avx512()},
#endif
#elif defined(__aarch64__) || defined(_M_ARM64)
      // Every ARM64 processor has NEON.
      {"neon", find_keyword_neon, true},
#endif
  };
}

namespace {

/// The last of the forms, narrowest first, that this processor runs.
KeywordSearch widest_search() {
  KeywordSearch widest = find_keyword_plain;
  for (const KeywordSearchForm& form : keyword_search_forms())
    if (form.runs_here) widest = form.search;
  return widest;
}

// The processor is asked once, when the tool starts.
KeywordSearch chosen_search = widest_search();

}  // namespace

const unsigned char* find_keyword(const unsigned char* begin,
                                  const unsigned char* end) {
  return chosen_search(begin, end);
}

KeywordSearch chosen_keyword_search() { return chosen_search; }

void force_keyword_search(KeywordSearch search) { chosen_search = search; }
