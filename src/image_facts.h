#ifndef NIMBREL_IMAGE_FACTS_H
#define NIMBREL_IMAGE_FACTS_H

// What a run made of the image, as --summary prints it and the map holds
// it.

#include <cstdint>
#include <cstdio>
#include <optional>

#include "image_crc.h"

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
  /// The CRC-32 of the output file, when --crc32 asks for it; with
  /// --crc32-at, of the section less the stamp.
  std::optional<std::uint32_t> crc32 = std::nullopt;
  /// Where --crc32-at stores the CRC: four bytes, which the section holds.
  std::optional<std::uint32_t> crc32_at = std::nullopt;

  /// The end of the output file's section: the largest end, or the CRC's
  /// end where the CRC follows the loads.
  std::uint32_t section_end() const {
    return crc32_at && *crc32_at == largest_end ? largest_end + CrcStamp::kLength : largest_end;
  }
};

/// Prints the summary of `facts` on `out`: the RAM used, the section's
/// bytes, and the room left below the limit, when there is one.
void print_summary(std::FILE* out, const ImageFacts& facts);

/// Prints the CRC line of `facts`, which hold a CRC, on `out`: the CRC, how
/// many bytes it covers, the section, and where the CRC is stored, when it
/// is.
void print_crc32(std::FILE* out, const ImageFacts& facts);

#endif
