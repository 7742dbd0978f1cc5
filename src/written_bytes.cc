/*
 * Keeps one bit per image byte in 64-bit words, so that ranges are marked and counted mostly a
 * word at a time. Ranges are half-open: mark and count mask the first and last words and take
 * those between whole, while next_with finds the run boundaries for for_each_unwritten_run. No
 * method checks offsets against the constructor's size, so callers must stay within it.
 */
#include "written_bytes.h"

#include <algorithm>
#include <new>

namespace {

using Word = std::uint64_t;

/// The number of bits set in `word`.
std::uint32_t bits_set(Word word) {
  // Counts gather in fields of 2, 4, then 8 bits; the multiplication sums the eight bytes into the
  // top one.
  word = word - ((word >> 1) & 0x5555555555555555u);
  word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::uint32_t>((word * 0x0101010101010101u) >> 56);
}

/// The bits from `low` up to but not with `high` of a word, 0 <= low <
/// high <= 64.
Word bits_between(std::uint32_t low, std::uint32_t high) {
  // Shifting a 64-bit word by 64 is undefined, hence the separate case. Bits 4 to 8 give 0xF0.
  Word below_high = high == 64 ? ~Word{0} : (Word{1} << high) - 1;
  return below_high & ~((Word{1} << low) - 1);
}

}  // namespace

WrittenBytes::WrittenBytes(std::uint32_t size)
    : words_(static_cast<Word*>(
          std::calloc((size + kWordBits - 1) / kWordBits, sizeof(Word)))) {
  if (!words_) throw std::bad_alloc();
}

void WrittenBytes::mark(std::uint32_t start, std::uint32_t end) {
  if (start >= end) return;
  std::uint32_t first = start / kWordBits;
  // Taken from end - 1, so that high is 1 to 64: [60, 128) ends in word 1 with high 64, not in
  // word 2 with 0.
  std::uint32_t last = (end - 1) / kWordBits;
  std::uint32_t low = start % kWordBits;
  std::uint32_t high = end - last * kWordBits;
  if (first == last) {
    words_[first] |= bits_between(low, high);
    return;
  }
  words_[first] |= bits_between(low, kWordBits);
  std::fill(&words_[first + 1], &words_[last], ~Word{0});
  words_[last] |= bits_between(0, high);
}

std::uint32_t WrittenBytes::count(std::uint32_t start, std::uint32_t end) const {
  if (start >= end) return 0;
  std::uint32_t first = start / kWordBits;
  std::uint32_t last = (end - 1) / kWordBits;
  std::uint32_t low = start % kWordBits;
  std::uint32_t high = end - last * kWordBits;
  if (first == last) return bits_set(words_[first] & bits_between(low, high));
  std::uint32_t total = bits_set(words_[first] & bits_between(low, kWordBits)) +
                        bits_set(words_[last] & bits_between(0, high));
  // Words wholly written or wholly not, as most are, need no counting.
  for (std::uint32_t word = first + 1; word < last; ++word) {
    Word bits = words_[word];
    if (bits == ~Word{0})
      total += kWordBits;
    else if (bits != 0)
      total += bits_set(bits);
  }
  return total;
}

std::uint32_t WrittenBytes::next_with(std::uint32_t from, std::uint32_t end,
                                      bool written) const {
  // Words all of the other kind are passed over whole.
  const Word other = written ? 0 : ~Word{0};
  while (from < end) {
    // Only a whole word inside the range is skipped, so from never passes end.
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
