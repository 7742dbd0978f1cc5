/*
 * Hands find_keyword_by_rounds a test of two letters only, so a place it reports may still not
 * hold the keyword, which the walk then compares whole.
 */
#include <emmintrin.h>

#include "keyword_search.h"

// Tests 64 places at a time, 16 to a vector, for the c at kAtC and the d at
// kAtD.
const unsigned char* find_keyword_sse2(const unsigned char* begin,
                                       const unsigned char* end) {
  const __m128i case_bit = _mm_set1_epi8(kCaseBit);
  const __m128i c = _mm_set1_epi8('c');
  const __m128i d = _mm_set1_epi8('d');
  auto sixteen = [&](const unsigned char* at) {
    auto load = [at](std::size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
    };
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(load(kAtC), case_bit), c),
                         _mm_cmpeq_epi8(_mm_or_si128(load(kAtD), case_bit), d));
  };
  auto bits = [](__m128i places) {
    // Widened to 64 bits because the shifts by 32 and 48 below would overrun an int.
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(places)));
  };
  return find_keyword_by_rounds<1, kAtC>(
      begin, end, [&](const unsigned char* at, std::uint64_t* places, bool) {
        __m128i first = sixteen(at), second = sixteen(at + 16);
        // The furthest load ends at `at + 70`, within the 75 bytes the walk makes sure of.
        __m128i third = sixteen(at + 32), fourth = sixteen(at + 48);
        if (bits(_mm_or_si128(_mm_or_si128(first, second),
                              _mm_or_si128(third, fourth))) == 0)
          return false;
        // A match in lane 3 of `third` sets bit 32 + 3 = 35, for the place `at + 35`.
        places[0] = bits(first) | bits(second) << 16 | bits(third) << 32 |
                    bits(fourth) << 48;
        return true;
      });
}
