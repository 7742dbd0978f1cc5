// Fuzzes the hex field reader against what must hold for any bytes.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hex_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::uint32_t value = hex_field_value(data, size);

  // Only the last eight bytes count: the earlier ones are shifted out.
  if (size > 8 && hex_field_value(data + size - 8, 8) != value) std::abort();

  // Appending a byte shifts the value one digit up and adds that byte's.
  if (size > 0 &&
      hex_field_value(data, size - 1) * 16u +
              hex_field_value(data + size - 1, 1) !=
          value)
    std::abort();

  // Hex digits read as the C library reads them.
  bool all_hex = size > 0 && size <= 8;
  for (std::size_t i = 0; i < size && all_hex; ++i)
    all_hex = std::isxdigit(data[i]) != 0;
  if (all_hex) {
    std::string digits(reinterpret_cast<const char*>(data), size);
    if (std::strtoul(digits.c_str(), nullptr, 16) != value) std::abort();
  }
  return 0;
}
