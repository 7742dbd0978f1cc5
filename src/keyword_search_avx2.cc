#include <immintrin.h>

#include "keyword_search.h"

// Built with AVX2; called only where the processor has it. Tests 64 places
// at a time, 32 to a vector, for the c at kAtC and the d at kAtD.
const unsigned char* find_keyword_avx2(const unsigned char* begin,
                                       const unsigned char* end) {
  const __m256i small = _mm256_set1_epi8(0x20);
  const __m256i c = _mm256_set1_epi8('c');
  const __m256i d = _mm256_set1_epi8('d');
  auto thirty_two = [&](const unsigned char* at) {
    auto load = [at](std::size_t offset) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + offset));
    };
    // OR with 0x20 folds a capital letter to its small one and makes no
    // other byte equal to c or d.
    return _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_or_si256(load(kAtC), small), c),
        _mm256_cmpeq_epi8(_mm256_or_si256(load(kAtD), small), d));
  };
  auto bits = [](__m256i places) {
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm256_movemask_epi8(places)));
  };
  return find_keyword_by_rounds<1, kAtC>(
      begin, end, [&](const unsigned char* at, std::uint64_t* places, bool) {
        __m256i first = thirty_two(at), second = thirty_two(at + 32);
        __m256i either = _mm256_or_si256(first, second);
        if (_mm256_testz_si256(either, either)) return false;
        places[0] = bits(first) | bits(second) << 32;
        return true;
      });
}
