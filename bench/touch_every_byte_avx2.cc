#include <immintrin.h>

#include "touch_every_byte.h"

namespace {

/// ORs together, `step` bytes a round, the 32-byte loads at `offsets` from
/// each round's start, four accumulators wide, then the bytes that are left
/// one by one. With `ahead` other than 0, each round first asks for the
/// lines that far ahead of it.
std::uint64_t fold_loads(const unsigned char* bytes, std::size_t count,
                         std::size_t step, const std::size_t (&offsets)[4],
                         std::size_t ahead = 0) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  const std::size_t reach = offsets[3] + 32;
  std::size_t i = 0;
  for (; i + reach <= count; i += step) {
    if (ahead != 0) {
      // Reckoned as a number, since no pointer may go past the end.
      auto lines = reinterpret_cast<std::uintptr_t>(bytes + i) + ahead;
      for (std::size_t line = 0; line < step; line += 64)
        _mm_prefetch(reinterpret_cast<const char*>(lines + line), _MM_HINT_T0);
    }
    auto load = [&](std::size_t offset) {
      return _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(bytes + i + offset));
    };
    a = _mm256_or_si256(a, load(offsets[0]));
    b = _mm256_or_si256(b, load(offsets[1]));
    c = _mm256_or_si256(c, load(offsets[2]));
    d = _mm256_or_si256(d, load(offsets[3]));
  }
  __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  std::uint64_t folded =
      static_cast<std::uint64_t>(_mm256_movemask_epi8(all)) |
      static_cast<std::uint64_t>(_mm256_extract_epi64(all, 0));
  for (; i < count; ++i) folded += bytes[i];
  return folded;
}

}  // namespace

// Built with AVX2, for a processor that has it: 32 bytes a load, four
// loads a round.
std::uint64_t touch_every_byte(const unsigned char* bytes, std::size_t count) {
  return fold_loads(bytes, count, 128, {0, 32, 64, 96});
}

std::uint64_t touch_every_byte_prefetching(const unsigned char* bytes,
                                           std::size_t count,
                                           std::size_t ahead) {
  return fold_loads(bytes, count, 128, {0, 32, 64, 96}, ahead);
}

// The places 2 and 6 bytes on, for 64 places a round.
std::uint64_t load_as_the_filter_does(const unsigned char* bytes,
                                      std::size_t count) {
  return fold_loads(bytes, count, 64, {2, 6, 34, 38});
}
