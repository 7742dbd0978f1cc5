#include "keyword_search.h"

#include <array>

namespace {

constexpr char kKeyword[] = "local dload ";
static_assert(sizeof kKeyword - 1 == kKeywordLength, "keyword length");

unsigned char fold_case(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

/// For each byte, how far the keyword can move on when that byte is under
/// its last place and it doesn't match there: to where the byte would meet
/// its last earlier occurrence in the keyword, or past it.
std::array<unsigned char, 256> make_shifts() {
  std::array<unsigned char, 256> shifts;
  shifts.fill(kKeywordLength);
  for (std::size_t i = 0; i + 1 < kKeywordLength; ++i) {
    auto distance = static_cast<unsigned char>(kKeywordLength - 1 - i);
    auto byte = static_cast<unsigned char>(kKeyword[i]);
    shifts[byte] = distance;
    if (byte >= 'a' && byte <= 'z') shifts[byte - ('a' - 'A')] = distance;
  }
  return shifts;
}

}  // namespace

bool keyword_at(const unsigned char* text) {
  for (std::size_t i = 0; i < kKeywordLength; ++i) {
    if (fold_case(text[i]) != static_cast<unsigned char>(kKeyword[i]))
      return false;
  }
  return true;
}

const unsigned char* find_keyword_plain(const unsigned char* begin,
                                        const unsigned char* end) {
  static const std::array<unsigned char, 256> shifts = make_shifts();
  for (const unsigned char* at = begin;
       static_cast<std::size_t>(end - at) >= kKeywordLength;
       at += shifts[at[kKeywordLength - 1]]) {
    if (keyword_at(at)) return at;
  }
  return end;
}

// What the vector forms need of the processor beyond standard C++, in the
// words of each compiler or C library: the lowest set bit, for which C++17
// has no function, and whether the processor and the system run AVX2 and
// AVX-512.
#if defined(_MSC_VER)

#include <intrin.h>
#if NIMBREL_AVX2_SEARCH || NIMBREL_AVX512_SEARCH
#include <immintrin.h>
#endif

unsigned lowest_set_bit(std::uint64_t bits) {
  // In two halves, as 32-bit x86 has no 64-bit scan.
  unsigned long index;
  if (_BitScanForward(&index, static_cast<unsigned long>(bits))) return index;
  _BitScanForward(&index, static_cast<unsigned long>(bits >> 32));
  return index + 32;
}

#if NIMBREL_AVX2_SEARCH || NIMBREL_AVX512_SEARCH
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

unsigned lowest_set_bit(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}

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
