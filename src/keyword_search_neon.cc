#include <arm_neon.h>

#include "keyword_search.h"

// Tests 64 places at a time, 16 to a vector, for the c at kAtC and the d at
// kAtD.
const unsigned char* find_keyword_neon(const unsigned char* begin,
                                       const unsigned char* end) {
  const uint8x16_t case_bit = vdupq_n_u8(kCaseBit);
  const uint8x16_t c = vdupq_n_u8('c');
  const uint8x16_t d = vdupq_n_u8('d');
  // A bit of its own for each lane of a half vector.
  const uint8x16_t lane_bits = {1, 2, 4, 8, 16, 32, 64, 128,
                                1, 2, 4, 8, 16, 32, 64, 128};
  auto sixteen = [&](const unsigned char* at) {
    return vandq_u8(vceqq_u8(vorrq_u8(vld1q_u8(at + kAtC), case_bit), c),
                    vceqq_u8(vorrq_u8(vld1q_u8(at + kAtD), case_bit), d));
  };
  return find_keyword_by_rounds<1, kAtC>(
      begin, end, [&](const unsigned char* at, std::uint64_t* places, bool) {
        uint8x16_t first = sixteen(at), second = sixteen(at + 16);
        uint8x16_t third = sixteen(at + 32), fourth = sixteen(at + 48);
        if (vmaxvq_u8(vorrq_u8(vorrq_u8(first, second),
                               vorrq_u8(third, fourth))) == 0)
          return false;
        // NEON has no instruction that gathers a bit a lane: each lane
        // keeps its own bit, and three pairwise additions put the 64 places
        // side by side, the first lowest.
        uint8x16_t sums = vpaddq_u8(
            vpaddq_u8(vandq_u8(first, lane_bits), vandq_u8(second, lane_bits)),
            vpaddq_u8(vandq_u8(third, lane_bits), vandq_u8(fourth, lane_bits)));
        sums = vpaddq_u8(sums, sums);
        places[0] = vgetq_lane_u64(vreinterpretq_u64_u8(sums), 0);
        return true;
      });
}
