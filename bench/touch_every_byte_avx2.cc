#include <immintrin.h>

#include "touch_every_byte.h"

// Built with AVX2, for a processor that has it: 32 bytes a load, four
// loads a round.
std::uint64_t touch_every_byte(const unsigned char* bytes, std::size_t count) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  std::size_t i = 0;
  for (; i + 128 <= count; i += 128) {
    auto load = [&](std::size_t offset) {
      return _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(bytes + i + offset));
    };
    a = _mm256_or_si256(a, load(0));
    b = _mm256_or_si256(b, load(32));
    c = _mm256_or_si256(c, load(64));
    d = _mm256_or_si256(d, load(96));
  }
  __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  std::uint64_t folded =
      static_cast<std::uint64_t>(_mm256_movemask_epi8(all)) |
      static_cast<std::uint64_t>(_mm256_extract_epi64(all, 0));
  for (; i < count; ++i) folded += bytes[i];
  return folded;
}

std::uint64_t load_as_the_filter_does(const unsigned char* bytes,
                                      std::size_t count) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  std::size_t i = 0;
  for (; i + 64 + 6 <= count; i += 64) {
    auto load = [&](std::size_t offset) {
      return _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(bytes + i + offset));
    };
    a = _mm256_or_si256(a, load(2));
    b = _mm256_or_si256(b, load(6));
    c = _mm256_or_si256(c, load(34));
    d = _mm256_or_si256(d, load(38));
  }
  __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  std::uint64_t folded =
      static_cast<std::uint64_t>(_mm256_movemask_epi8(all)) |
      static_cast<std::uint64_t>(_mm256_extract_epi64(all, 0));
  for (; i < count; ++i) folded += bytes[i];
  return folded;
}
