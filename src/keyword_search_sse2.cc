#include "keyword_search.h"

#include <emmintrin.h>

// Tests 16 places at a time for four of the keyword's bytes that ordinary
// text rarely has together: l at 0, a blank at 5, d at 6 and a blank at 11.
// Only where all four agree is the whole keyword compared.
const unsigned char* find_keyword(const unsigned char* begin,
                                  const unsigned char* end) {
  constexpr std::size_t kWidth = 16;
  const __m128i small = _mm_set1_epi8(0x20);
  const __m128i l = _mm_set1_epi8('l');
  const __m128i d = _mm_set1_epi8('d');
  const __m128i blank = _mm_set1_epi8(' ');
  auto load = [](const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const unsigned char* at = begin;
  for (; static_cast<std::size_t>(end - at) >= kWidth + kKeywordLength - 1;
       at += kWidth) {
    // OR with 0x20 folds a capital letter to its small one and makes no
    // other byte equal to l or d.
    __m128i candidates = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(load(at), small), l),
                      _mm_cmpeq_epi8(load(at + 5), blank)),
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(load(at + 6), small), d),
                      _mm_cmpeq_epi8(load(at + 11), blank)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(candidates));
    for (std::size_t i = 0; mask != 0; ++i, mask >>= 1) {
      if ((mask & 1) && keyword_at(at + i)) return at + i;
    }
  }
  return find_keyword_plain(at, end);
}
