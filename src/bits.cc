#include "bits.h"

// Each compiler's word for the processor's instruction.
#if defined(_MSC_VER)
#include <intrin.h>

unsigned lowest_set_bit(std::uint64_t bits) {
  // In two halves, as 32-bit x86 has no 64-bit scan.
  unsigned long index;
  if (_BitScanForward(&index, static_cast<unsigned long>(bits))) return index;
  _BitScanForward(&index, static_cast<unsigned long>(bits >> 32));
  return index + 32;
}

#else

unsigned lowest_set_bit(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}

#endif
