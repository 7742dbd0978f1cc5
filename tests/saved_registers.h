#ifndef NIMBREL_TESTS_SAVED_REGISTERS_H
#define NIMBREL_TESTS_SAVED_REGISTERS_H

// Whether the system saves the registers of the vector forms, asked of the
// processor in GCC's and Clang's terms, to hold the tool's processor check
// to.

#include <cpuid.h>

/// The register states (XCR0's bits) that the AVX2 form needs saved, the
/// SSE and AVX states; and that the AVX-512 form needs, with them the mask
/// registers and both halves of the upper vector registers.
constexpr unsigned kSseAndAvxStates = 0x6, kThroughAvx512States = 0xe6;

/// Whether the system has turned the XSAVE instructions on and saves each
/// register state in `states` when it switches tasks.
inline bool system_saves(unsigned states) {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0)
    return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & states) == states;
}

#endif
