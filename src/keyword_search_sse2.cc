#include <emmintrin.h>

#include "keyword_search.h"

// Tests 16 places at a time for four of the keyword's bytes that ordinary
// text rarely has together: l at 0, a blank at 5, d at 6 and a blank at 11.
const unsigned char* find_keyword(const unsigned char* begin,
                                  const unsigned char* end) {
  const __m128i small = _mm_set1_epi8(0x20);
  const __m128i l = _mm_set1_epi8('l');
  const __m128i d = _mm_set1_epi8('d');
  const __m128i blank = _mm_set1_epi8(' ');
  return find_keyword_by_blocks(begin, end, [&](const unsigned char* at) {
    auto load = [at](std::size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
    };
    // OR with 0x20 folds a capital letter to its small one and makes no
    // other byte equal to l or d.
    __m128i candidates = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(load(0), small), l),
                      _mm_cmpeq_epi8(load(5), blank)),
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(load(6), small), d),
                      _mm_cmpeq_epi8(load(11), blank)));
    return _mm_movemask_epi8(candidates) != 0;
  });
}
