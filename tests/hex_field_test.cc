#include "hex_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HexCase {
  std::string field;
  std::uint32_t value;
};

class HexFieldTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexFieldTest, ReadsValue) {
  const HexCase& c = GetParam();
  EXPECT_EQ(hex_field_value(
                reinterpret_cast<const unsigned char*>(c.field.data()),
                c.field.size()),
            c.value)
      << "field \"" << c.field << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, HexFieldTest,
    testing::Values(
        HexCase{"", 0}, HexCase{"0", 0}, HexCase{"80090000", 0x80090000},
        HexCase{"8009ABCD", 0x8009abcd}, HexCase{"8009abcd", 0x8009abcd},
        HexCase{"fFfFfFfF", 0xffffffff},
        // Digits beyond the last eight are shifted out of the 32 bits.
        HexCase{"123456789", 0x23456789},
        HexCase{"0x80090000", 0x80090000},
        // With fewer than eight digits behind it, the x counts as 33.
        HexCase{"0x90000", 0x2190000},
        // Letters past f and other bytes are digits too: g and G are 16,
        // a tab or an @ a negative digit that wraps, [ is not folded.
        HexCase{"g", 16}, HexCase{"G", 16}, HexCase{"Z", 35},
        HexCase{"1\t", 16u - 78u}, HexCase{"@", 0u - 23u}, HexCase{"[", 4},
        // Bytes above 0x7f count as unsigned.
        HexCase{"\x80", 41}, HexCase{"\xff", 168},
        HexCase{std::string("1\0", 2), 16u - 87u}));

}  // namespace
