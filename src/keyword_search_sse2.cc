#include <emmintrin.h>

#include "keyword_search.h"

// Tests 64 places at a time, 16 to a vector, for four of the keyword's bytes
// that ordinary text rarely has together: l at 0, a blank at 5, d at 6 and a
// blank at 11.
const unsigned char* find_keyword_sse2(const unsigned char* begin,
                                       const unsigned char* end) {
  const __m128i small = _mm_set1_epi8(0x20);
  const __m128i l = _mm_set1_epi8('l');
  const __m128i d = _mm_set1_epi8('d');
  const __m128i blank = _mm_set1_epi8(' ');
  auto sixteen = [&](const unsigned char* at) {
    auto load = [at](std::size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
    };
    // OR with 0x20 folds a capital letter to its small one and makes no
    // other byte equal to l or d.
    return _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(load(0), small), l),
                      _mm_cmpeq_epi8(load(5), blank)),
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(load(6), small), d),
                      _mm_cmpeq_epi8(load(11), blank)));
  };
  auto bits = [](__m128i places) {
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(places)));
  };
  return find_keyword_by_blocks<64>(
      begin, end, [&](const unsigned char* at) -> std::uint64_t {
        __m128i first = sixteen(at), second = sixteen(at + 16);
        __m128i third = sixteen(at + 32), fourth = sixteen(at + 48);
        if (bits(_mm_or_si128(_mm_or_si128(first, second),
                              _mm_or_si128(third, fourth))) == 0)
          return 0;
        return bits(first) | bits(second) << 16 | bits(third) << 32 |
               bits(fourth) << 48;
      });
}
