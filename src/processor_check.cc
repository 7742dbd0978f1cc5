// The processor check, once in the words of each compiler or C library.

#include "processor_check.h"

#if defined(_MSC_VER)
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

}  // namespace

bool processor_has_avx2() {
  constexpr unsigned long long kSseAndAvxState = 0x6;
  constexpr int kAvx2 = 1 << 5;
  return (extended_features_if_saved(kSseAndAvxState) & kAvx2) != 0;
}

bool processor_has_avx512() {
  // The SSE and AVX state, and the mask registers and both halves of the
  // upper vector registers.
  constexpr unsigned long long kAvx512State = 0xe6;
  constexpr int kAvx512F = 1 << 16, kAvx512Bw = 1 << 30;
  return (extended_features_if_saved(kAvx512State) & (kAvx512F | kAvx512Bw)) ==
         (kAvx512F | kAvx512Bw);
}

#elif __has_include(<sys/platform/x86.h>)
// The header is written for C, whose bool is _Bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool

// As the C library found when the process started, the system's saving of
// the registers included. Asking the processor again would cost
// microseconds in a virtual machine, whose host answers.

bool processor_has_avx2() { return CPU_FEATURE_ACTIVE(AVX2); }

bool processor_has_avx512() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
}

#else
// Also false where the system doesn't save the registers.

bool processor_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool processor_has_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

#endif
