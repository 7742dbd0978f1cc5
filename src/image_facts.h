#ifndef NIMBREL_IMAGE_FACTS_H
#define NIMBREL_IMAGE_FACTS_H

// What a run made of the image, as --summary prints it and the map holds
// it.

#include <cstdint>
#include <cstdio>
#include <optional>

/// The figures of a run's image, once its loads are done.
struct ImageFacts {
  /// The section: from the grab start's offset to the largest end.
  std::uint32_t grab_start;
  std::uint32_t largest_end;
  /// The byte that the section's bytes no load wrote are: 0 but for --fill.
  std::uint8_t fill;
  /// The offset that no load may end past, when --limit gives one.
  std::optional<std::uint32_t> limit;
  /// How many bytes of the RAM any load wrote, each byte once.
  std::uint32_t ram_used;
  /// How many of those lie in the section.
  std::uint32_t section_loaded;
};

/// Prints the summary of `facts` on `out`: the RAM used, the section's
/// bytes, and the room left below the limit, when there is one.
void print_summary(std::FILE* out, const ImageFacts& facts);

#endif
