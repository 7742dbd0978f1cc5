/*
 * Turns hexadecimal text into 32-bit numbers, one way leniently and one way strictly. The lenient
 * pair share one loop: a whole field is an extension of 0, so a field split into pieces reads the
 * same as an unsplit one.
 */
#include "hex_field.h"

#include <cstring>

namespace {

/// The value of a hexadecimal digit, or -1 for a byte that is none.
int hex_digit(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

}  // namespace

std::uint32_t hex_field_value(const unsigned char* bytes, std::size_t count) {
  return hex_field_extend(0, bytes, count);
}

std::uint32_t hex_field_extend(std::uint32_t value, const unsigned char* bytes,
                               std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    unsigned code = bytes[i];
    std::uint32_t digit;
    if (code >= '0' && code <= '9') {
      digit = code - '0';
    } else {
      if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
      // 87 is 'a' - 10, so 'b' (98) gives 11. A 'G' folds to 'g' (103) and gives 16, which carries
      // into the digit before it.
      digit = static_cast<std::uint32_t>(code) - 87u;  // wraps below 'W'
    }
    value = value * 16u + digit;
  }
  return value;
}

std::optional<std::uint32_t> hex_option_value(const char* text,
                                              std::size_t min_digits,
                                              std::size_t max_digits) {
  std::size_t count = std::strlen(text);
  // The shift below drops high digits silently, so a `max_digits` above 8 would let a value lose
  // its top.
  if (count < min_digits || count > max_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}
