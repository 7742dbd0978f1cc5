#include <cstring>

#include "touch_every_byte.h"

// Eight bytes a load.
std::uint64_t touch_every_byte(const unsigned char* bytes, std::size_t count) {
  std::uint64_t folded = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    folded |= word;
  }
  for (; i < count; ++i) folded += bytes[i];
  return folded;
}

std::uint64_t load_as_the_filter_does(const unsigned char* bytes,
                                      std::size_t count) {
  std::uint64_t folded = 0;
  std::size_t i = 0;
  for (; i + 8 + 6 <= count; i += 8) {
    std::uint64_t at_two, at_six;
    std::memcpy(&at_two, bytes + i + 2, 8);
    std::memcpy(&at_six, bytes + i + 6, 8);
    folded |= at_two | at_six;
  }
  for (; i < count; ++i) folded += bytes[i];
  return folded;
}
