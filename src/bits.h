#ifndef NIMBREL_BITS_H
#define NIMBREL_BITS_H

// The operations on the bits of a 64-bit word that C++17 has no function
// for.

#include <cstdint>

/// The number of bits set in `word`.
inline std::uint32_t bits_set(std::uint64_t word) {
  word = word - ((word >> 1) & 0x5555555555555555u);
  word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::uint32_t>((word * 0x0101010101010101u) >> 56);
}

/// The bits from `low` up to but not with `high` of a word, 0 <= low <
/// high <= 64.
inline std::uint64_t bits_between(std::uint32_t low, std::uint32_t high) {
  std::uint64_t below_high =
      high == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1;
  return below_high & ~((std::uint64_t{1} << low) - 1);
}

/// The place of the lowest set bit of `bits`, which must not be 0: the
/// processor's own instruction for it.
unsigned lowest_set_bit(std::uint64_t bits);

#endif
