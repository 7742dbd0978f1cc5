#include "written_bytes.h"

namespace {

using Word = std::uint64_t;

/// The number of bits set in `word`.
std::uint32_t bits_set(Word word) {
  word = word - ((word >> 1) & 0x5555555555555555u);
  word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::uint32_t>((word * 0x0101010101010101u) >> 56);
}

/// The bits from `low` up to but not with `high` of a word, 0 <= low <
/// high <= 64.
Word bits_between(std::uint32_t low, std::uint32_t high) {
  Word below_high = high == 64 ? ~Word{0} : (Word{1} << high) - 1;
  return below_high & ~((Word{1} << low) - 1);
}

}  // namespace

WrittenBytes::WrittenBytes(std::uint32_t size)
    : words_((size + kWordBits - 1) / kWordBits, 0) {}

void WrittenBytes::mark(std::uint32_t start, std::uint32_t end) {
  while (start < end) {
    std::uint32_t word = start / kWordBits;
    std::uint32_t low = start % kWordBits;
    std::uint32_t high =
        end - word * kWordBits >= kWordBits ? kWordBits : end - word * kWordBits;
    words_[word] |= bits_between(low, high);
    start = word * kWordBits + high;
  }
}

std::uint32_t WrittenBytes::count(std::uint32_t start, std::uint32_t end) const {
  std::uint32_t total = 0;
  while (start < end) {
    std::uint32_t word = start / kWordBits;
    std::uint32_t low = start % kWordBits;
    std::uint32_t high =
        end - word * kWordBits >= kWordBits ? kWordBits : end - word * kWordBits;
    total += bits_set(words_[word] & bits_between(low, high));
    start = word * kWordBits + high;
  }
  return total;
}

std::uint32_t WrittenBytes::next_with(std::uint32_t from, std::uint32_t end,
                                      bool written) const {
  // Words all of the other kind are passed over whole.
  const Word other = written ? 0 : ~Word{0};
  while (from < end) {
    if (from % kWordBits == 0 && end - from >= kWordBits &&
        words_[from / kWordBits] == other) {
      from += kWordBits;
      continue;
    }
    if (is_written(from) == written) return from;
    ++from;
  }
  return end;
}
