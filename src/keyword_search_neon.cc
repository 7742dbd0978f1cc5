#include <arm_neon.h>

#include "keyword_search.h"

// Tests 16 places at a time for four of the keyword's bytes that ordinary
// text rarely has together: l at 0, a blank at 5, d at 6 and a blank at 11.
const unsigned char* find_keyword_neon(const unsigned char* begin,
                                       const unsigned char* end) {
  const uint8x16_t small = vdupq_n_u8(0x20);
  const uint8x16_t l = vdupq_n_u8('l');
  const uint8x16_t d = vdupq_n_u8('d');
  const uint8x16_t blank = vdupq_n_u8(' ');
  return find_keyword_by_blocks<16>(
      begin, end, [&](const unsigned char* at) -> std::uint64_t {
        // OR with 0x20 folds a capital letter to its small one and makes no
        // other byte equal to l or d.
        uint8x16_t candidates =
            vandq_u8(vandq_u8(vceqq_u8(vorrq_u8(vld1q_u8(at), small), l),
                              vceqq_u8(vld1q_u8(at + 5), blank)),
                     vandq_u8(vceqq_u8(vorrq_u8(vld1q_u8(at + 6), small), d),
                              vceqq_u8(vld1q_u8(at + 11), blank)));
        // NEON has no cheap bit a lane: where any lane may hold the
        // keyword, all 16 places are compared.
        return vmaxvq_u8(candidates) != 0 ? 0xFFFF : 0;
      });
}
