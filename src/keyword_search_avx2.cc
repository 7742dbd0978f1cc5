#include <immintrin.h>

#include "keyword_search.h"

// Built with AVX2; called only where the processor has it. Tests 128 places
// at a time, 32 to a vector, for the c at kAtC and the d at kAtD. XOR with
// a small letter makes that letter 0 and its capital the case bit, and no
// other byte either of them, so that a place whose two bytes match is 0 or
// the case bit in the OR of the two, and 0 once that bit is cleared; one
// minimum over a round's four vectors then tells whether any place in it
// may hold the keyword.
// Each byte is loaded twice, once for each letter: on the processors
// measured, loads cost less than the shuffles that would make the c's of a
// vector from the d's of the one before.
const unsigned char* find_keyword_avx2(const unsigned char* begin,
                                       const unsigned char* end) {
  const __m256i c = _mm256_set1_epi8('c');
  const __m256i d = _mm256_set1_epi8('d');
  const __m256i all_but_case = _mm256_set1_epi8(static_cast<char>(~kCaseBit));
  const __m256i zero = _mm256_setzero_si256();
  // 0 at each of the 32 places from `at` whose c and d both match.
  auto thirty_two = [&](const unsigned char* at) {
    auto load = [at](std::size_t offset) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + offset));
    };
    return _mm256_and_si256(
        _mm256_or_si256(_mm256_xor_si256(load(kAtC), c),
                        _mm256_xor_si256(load(kAtD), d)),
        all_but_case);
  };
  auto places_of = [&](__m256i matches) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(matches, zero))));
  };
  return find_keyword_by_rounds<2, kAtC>(
      begin, end, [&](const unsigned char* at, std::uint64_t* places, bool) {
        // Past the text's end too, where a prefetch does nothing: the
        // place is reckoned as a number, since no pointer may go there.
        auto ahead = reinterpret_cast<std::uintptr_t>(at) + kFetchAhead;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
        __m256i first = thirty_two(at), second = thirty_two(at + 32);
        __m256i third = thirty_two(at + 64), fourth = thirty_two(at + 96);
        __m256i any = _mm256_min_epu8(_mm256_min_epu8(first, second),
                                      _mm256_min_epu8(third, fourth));
        if (places_of(any) == 0) return false;
        places[0] = places_of(first) | places_of(second) << 32;
        places[1] = places_of(third) | places_of(fourth) << 32;
        return true;
      });
}
