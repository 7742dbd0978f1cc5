#include <immintrin.h>

#include "keyword_search.h"

namespace {
// The functions of three inputs, bit by bit, for vpternlogd: (a | b) ^ c
// and (a ^ b) | c.
constexpr int kOrThenXor = 0x56, kXorThenOr = 0xbe;
}  // namespace

// Built with AVX-512 F and BW; called only where the processor has them.
// Tests 256 places at a time, 64 to a vector, for the c at kAtC and the d
// at kAtD. Each byte is loaded once, for its d: the c's of a vector's
// places are the same bytes a double word (four bytes) earlier, shifted in
// from the vector before. A byte that matches becomes 0, so that one
// minimum over a round's four vectors tells whether any place in it may
// hold the keyword.
const unsigned char* find_keyword_avx512(const unsigned char* begin,
                                         const unsigned char* end) {
  const __m512i case_bit = _mm512_set1_epi8(kCaseBit);
  const __m512i d = _mm512_set1_epi8('d');
  const __m512i c_as_d = _mm512_set1_epi8('c' ^ 'd');
  // After the OR with the case bit, XOR with d makes a d 0, and a c
  // 'c' ^ 'd'.
  auto load = [&](const unsigned char* at) {
    return _mm512_ternarylogic_epi32(_mm512_loadu_si512(at), case_bit, d,
                                     kOrThenXor);
  };
  // 0 at each place whose c and d both match.
  auto both = [&](__m512i cs, __m512i ds) {
    return _mm512_ternarylogic_epi32(cs, c_as_d, ds, kXorThenOr);
  };
  // Every lane kept: the form without a mask leaves GCC 12 warning that the
  // source it would keep lanes from is undefined.
  auto four_earlier = [](__m512i bytes, __m512i before) {
    return _mm512_maskz_alignr_epi32(0xffff, bytes, before, 15);
  };
  auto places_of = [](__m512i matches) {
    return _mm512_testn_epi8_mask(matches, matches);
  };
  __m512i last = case_bit;  // the round before's last vector of d's
  return find_keyword_by_rounds<4, kAtD>(
      begin, end, [&](const unsigned char* at, std::uint64_t* places,
                      bool follows) {
        // Past the text's end too, where a prefetch does nothing: the
        // place is reckoned as a number, since no pointer may go there.
        auto ahead = reinterpret_cast<std::uintptr_t>(at) + kFetchAhead;
        for (std::size_t line = 0; line < 256; line += 64)
          _mm_prefetch(reinterpret_cast<const char*>(ahead + line), _MM_HINT_T0);
        __m512i first = load(at + kAtD), second = load(at + kAtD + 64);
        __m512i third = load(at + kAtD + 128), fourth = load(at + kAtD + 192);
        __m512i first_cs = follows ? four_earlier(first, last) : load(at + kAtC);
        last = fourth;
        __m512i first_matches = both(first_cs, first);
        __m512i second_matches = both(four_earlier(second, first), second);
        __m512i third_matches = both(four_earlier(third, second), third);
        __m512i fourth_matches = both(four_earlier(fourth, third), fourth);
        __m512i any = _mm512_min_epu8(_mm512_min_epu8(first_matches, second_matches),
                                      _mm512_min_epu8(third_matches, fourth_matches));
        if (places_of(any) == 0) return false;
        places[0] = places_of(first_matches);
        places[1] = places_of(second_matches);
        places[2] = places_of(third_matches);
        places[3] = places_of(fourth_matches);
        return true;
      });
}
