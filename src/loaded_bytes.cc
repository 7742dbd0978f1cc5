/*
 * Keeps one bit for each image byte in 64-bit words. mark and count split a range into a masked
 * first word, whole words between and a masked last word, as span_of works them out; next_with
 * finds the edges from which the header's templates build runs.
 */
#include "loaded_bytes.h"

#include <algorithm>
#include <new>

#include "bits.h"

// The size is rounded up to whole words: 65 bytes take two. Zeroed bits mean that nothing is
// loaded yet.
LoadedBytes::LoadedBytes(std::uint32_t size)
    : words_(static_cast<Word*>(
          std::calloc((size + kWordBits - 1) / kWordBits, sizeof(Word)))) {
  if (!words_) throw std::bad_alloc();
}

LoadedBytes::WordSpan LoadedBytes::span_of(std::uint32_t start,
                                           std::uint32_t end) {
  std::uint32_t first = start / kWordBits;
  std::uint32_t last = (end - 1) / kWordBits;
  std::uint32_t low = start % kWordBits;
  // Lies in 1 to 64, as `last` comes from end - 1. For [60, 130) the words are 0 and 2, `low` is
  // 60 and `high` is 2.
  std::uint32_t high = end - last * kWordBits;
  if (first == last) {
    Word bits = bits_between(low, high);
    return {first, last, bits, bits};
  }
  return {first, last, bits_between(low, kWordBits), bits_between(0, high)};
}

void LoadedBytes::mark(std::uint32_t start, std::uint32_t end) {
  if (start >= end) return;
  WordSpan span = span_of(start, end);
  words_[span.first] |= span.first_bits;
  if (span.first == span.last) return;
  std::fill(&words_[span.first + 1], &words_[span.last], ~Word{0});
  words_[span.last] |= span.last_bits;
}

std::uint32_t LoadedBytes::count(std::uint32_t start, std::uint32_t end) const {
  if (start >= end) return 0;
  WordSpan span = span_of(start, end);
  std::uint32_t total = bits_set(words_[span.first] & span.first_bits);
  // Both masks are the same here, so going on would count the word twice.
  if (span.first == span.last) return total;
  total += bits_set(words_[span.last] & span.last_bits);
  // Words wholly loaded or wholly not, as most are, need no counting.
  for (std::uint32_t word = span.first + 1; word < span.last; ++word) {
    Word bits = words_[word];
    if (bits == ~Word{0})
      total += kWordBits;
    else if (bits != 0)
      total += bits_set(bits);
  }
  return total;
}

std::uint32_t LoadedBytes::next_with(std::uint32_t from, std::uint32_t end,
                                     bool loaded) const {
  // Words all of the other kind are passed over whole.
  const Word other = loaded ? 0 : ~Word{0};
  while (from < end) {
    // From 10 to 200, with no match, bits are tested singly up to 64, two words are skipped to
    // 192, and the last 8 bits are tested singly.
    if (from % kWordBits == 0 && end - from >= kWordBits &&
        words_[from / kWordBits] == other) {
      from += kWordBits;
      continue;
    }
    if (is_loaded(from) == loaded) return from;
    ++from;
  }
  return end;
}
