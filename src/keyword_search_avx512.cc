#include <immintrin.h>

#include "keyword_search.h"

namespace {
// Where the c and the d that the search tests first lie in the keyword.
constexpr std::size_t kAtC = 2, kAtD = 6;
// How far ahead of a round the cache lines are asked for: from memory
// rather than the cache, the hardware's own prefetching leaves the search
// waiting, and asking 8 KiB ahead made it 10% faster there.
constexpr std::size_t kFetchAhead = 8192;
}  // namespace

// Built with AVX-512 F and BW; called only where the processor has them.
// Tests 256 places at a time, 64 to a vector, for two of the keyword's
// bytes that ordinary text rarely has four apart: c at 2 and d at 6. Each
// byte is loaded once, for its d: the c's of a vector's places are the same
// bytes a double word (four bytes) earlier, shifted in from the vector
// before.
const unsigned char* find_keyword_avx512(const unsigned char* begin,
                                         const unsigned char* end) {
  const __m512i small = _mm512_set1_epi8(0x20);
  const __m512i c = _mm512_set1_epi8('c');
  const __m512i d = _mm512_set1_epi8('d');
  // OR with 0x20 folds a capital letter to its small one and makes no other
  // byte equal to c or d.
  auto load = [&](const unsigned char* at) {
    return _mm512_or_si512(_mm512_loadu_si512(at), small);
  };
  auto places_of = [&](__m512i cs, __m512i ds) {
    return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(cs, c), ds, d);
  };
  // Every lane kept: the form without a mask leaves GCC 12 warning that the
  // source it would keep lanes from is undefined.
  auto four_earlier = [](__m512i bytes, __m512i before) {
    return _mm512_maskz_alignr_epi32(0xffff, bytes, before, 15);
  };
  __m512i last = small;  // the round before's last vector of d's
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
        __mmask64 first_places = places_of(first_cs, first);
        __mmask64 second_places = places_of(four_earlier(second, first), second);
        __mmask64 third_places = places_of(four_earlier(third, second), third);
        __mmask64 fourth_places = places_of(four_earlier(fourth, third), fourth);
        if (_kortestz_mask64_u8(_kor_mask64(first_places, second_places),
                                _kor_mask64(third_places, fourth_places)))
          return false;
        places[0] = first_places;
        places[1] = second_places;
        places[2] = third_places;
        places[3] = fourth_places;
        return true;
      });
}
