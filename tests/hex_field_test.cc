#include "hex_field.h"

#include <gtest/gtest.h>

#include <optional>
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

struct OptionCase {
  const char* text;
  std::size_t min_digits, max_digits;
  std::optional<std::uint32_t> value;
};

TEST(HexOptionValueTest, TakesOnlyItsDigitsInTheirCount) {
  const OptionCase cases[] = {
      {"0", 1, 2, 0},
      {"7", 1, 2, 7},
      {"fF", 1, 2, 0xff},
      {"aB", 1, 2, 0xab},
      {"80090000", 1, 8, 0x80090000},
      {"FFFFFFFF", 1, 8, 0xffffffff},
      // Too few digits, or too many: none is shifted out.
      {"", 1, 2, std::nullopt},
      {"100", 1, 2, std::nullopt},
      {"123456789", 1, 8, std::nullopt},
      // Any byte that is no digit, where the auto file's reader would count
      // it: a letter past f, a prefix, a sign, a blank, a tab.
      {"g", 1, 2, std::nullopt},
      {"G", 1, 2, std::nullopt},
      {"0x1", 1, 8, std::nullopt},
      {"-1", 1, 2, std::nullopt},
      {" A", 1, 2, std::nullopt},
      {"1\t", 1, 2, std::nullopt},
      {"/", 1, 2, std::nullopt},
      {":", 1, 2, std::nullopt},
      {"@", 1, 2, std::nullopt},
      {"`", 1, 2, std::nullopt},
      {"\xff", 1, 2, std::nullopt},
  };
  for (const OptionCase& c : cases) {
    EXPECT_EQ(hex_option_value(c.text, c.min_digits, c.max_digits), c.value)
        << "\"" << c.text << "\", " << c.min_digits << " to " << c.max_digits
        << " digits";
  }
}

}  // namespace
