#include <cstring>

#include "touch_every_byte.h"

namespace {

/// ORs the bytes together eight at a time, then adds those that are left;
/// with `ahead` other than 0, asks for each line that far ahead first.
std::uint64_t fold_words(const unsigned char* bytes, std::size_t count,
                         std::size_t ahead) {
  std::uint64_t folded = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // Reckoned as a number, since no pointer may go past the end.
    if (ahead != 0 && i % 64 == 0)
      __builtin_prefetch(reinterpret_cast<const void*>(
          reinterpret_cast<std::uintptr_t>(bytes + i) + ahead));
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    folded |= word;
  }
  for (; i < count; ++i) folded += bytes[i];
  return folded;
}

}  // namespace

// Eight bytes a load.
std::uint64_t touch_every_byte(const unsigned char* bytes, std::size_t count) {
  return fold_words(bytes, count, 0);
}

std::uint64_t touch_every_byte_prefetching(const unsigned char* bytes,
                                           std::size_t count,
                                           std::size_t ahead) {
  return fold_words(bytes, count, ahead);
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
