#ifndef NIMBREL_IMAGE_CRC_H
#define NIMBREL_IMAGE_CRC_H

// The CRC-32 of the section (--crc32), and the stamp that stores the CRC
// of the rest of the section in four of its bytes (--crc32-at).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "load_history.h"
#include "ram_image.h"

/// zlib's CRC-32 (the reflected polynomial 0x04C11DB7, with 0xFFFFFFFF
/// put in and taken out) of `count` bytes at `bytes`, going on from `crc`,
/// the CRC of the bytes before them: 0 for none.
std::uint32_t crc32_of(const unsigned char* bytes, std::size_t count,
                       std::uint32_t crc = 0);

/// The four bytes at an image offset that hold, little-endian, the CRC of
/// every other byte of the section. At the largest end, they follow the
/// loads, and the section grows by them.
class CrcStamp {
 public:
  static constexpr std::uint32_t kLength = 4;

  explicit CrcStamp(std::uint32_t at) : at_(at) {}

  std::uint32_t at() const { return at_; }
  std::uint32_t end() const { return at_ + kLength; }

  /// Why the stamp can't be where it was asked to be.
  struct Refusal {
    enum class Reason {
      /// Below the grab start, past the largest end, across it, or past
      /// the top of the RAM.
      outside_section,
      /// A load wrote one of its bytes.
      holds_loaded_data,
    };
    Reason reason;
    /// The latest of the loads that wrote there, for holds_loaded_data.
    std::string_view load_name;
  };

  /// Why the stamp can't be in the section from `grab_start` to
  /// `largest_end` (no further than it), whose loads `loads` holds; nothing
  /// when it can.
  std::optional<Refusal> check(std::uint32_t grab_start,
                               std::uint32_t largest_end,
                               const LoadHistory& loads) const;

  /// Prints `refusal` on `err`.
  void print_refusal(const Refusal& refusal, std::FILE* err) const;

  /// Stores in the stamp's bytes of `image` the CRC of every other byte of
  /// the section from `grab_start` to `end`, which holds the stamp, in
  /// order; returns that CRC.
  std::uint32_t store(RamImage& image, std::uint32_t grab_start,
                      std::uint32_t end) const;

 private:
  std::uint32_t at_;
};

#endif
