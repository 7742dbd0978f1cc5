/*
 * Folds digits in from the left, so a field read in pieces gives the same value as one read whole.
 */
#include "hex_field.h"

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
      digit = static_cast<std::uint32_t>(code) - 87u;  // wraps below 'W'
    }
    // "1F" gives 1, then 1 * 16 + 15 = 31.
    value = value * 16u + digit;
  }
  return value;
}
