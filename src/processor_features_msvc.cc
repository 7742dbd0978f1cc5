/*
 * Finds out whether both processor and system support AVX2, each check making the next one valid.
 */
#include <immintrin.h>
#include <intrin.h>

#include "keyword_search_forms.h"

bool processor_has_avx2() {
  int registers[4];
  __cpuid(registers, 0);
  if (registers[0] < 7) return false;
  __cpuid(registers, 1);
  // The processor has AVX, and the system saves its registers.
  constexpr int kOsSavesRegisters = 1 << 27, kAvx = 1 << 28;
  if ((registers[2] & (kOsSavesRegisters | kAvx)) !=
      (kOsSavesRegisters | kAvx))
    return false;
  // XCR0 bits 1 and 2; reading it faults unless the system has enabled XSAVE, hence the earlier
  // test.
  constexpr unsigned long long kSseAndAvxState = 0x6;
  if ((_xgetbv(0) & kSseAndAvxState) != kSseAndAvxState) return false;
  __cpuidex(registers, 7, 0);
  constexpr int kAvx2 = 1 << 5;
  return (registers[1] & kAvx2) != 0;
}
