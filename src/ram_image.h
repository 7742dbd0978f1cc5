#ifndef NIMBREL_RAM_IMAGE_H
#define NIMBREL_RAM_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "image_memory.h"

/// The Korvane's 2 MiB of RAM, held in memory, and the largest end: the
/// greatest image offset plus length that any load has reached so far.
///
/// Every offset the image hands out lies inside it: a load that would pass
/// its end, or a section that starts beyond the largest end, is refused.
class RamImage {
 public:
  static constexpr std::uint32_t kSize = 0x200000;

  /// The image offset that a target address stands for: the top two bits of
  /// the address carry no meaning for placement and are dropped.
  static std::uint32_t offset_of(std::uint32_t address) {
    return address & 0x3FFFFFFFu;
  }

  /// A zero-filled image, or nothing when the memory can't be had. Pages
  /// that no load touches take no physical memory.
  static std::optional<RamImage> obtain();

  /// Tells the image how many loads are coming, before the first, and how
  /// far apart the offsets of their addresses lie at most, so that it can
  /// choose the pages that serve them best.
  void expect_loads(std::size_t count, std::uint32_t span = kSize) {
    expected_loads_ = count;
    loads_span_ = span;
  }

  /// Where a load of `length` bytes at `address` goes, or nullptr when it
  /// would pass the end of the image. A load that is accepted raises the
  /// largest end whether or not its bytes ever arrive.
  unsigned char* reserve_load(std::uint32_t address, std::uint64_t length);

  /// The bytes from `start_offset` up to the largest end, or nothing when
  /// the start lies beyond the largest end.
  struct Section {
    const unsigned char* bytes;
    std::size_t length;
  };
  std::optional<Section> section(std::uint32_t start_offset) const;
  /// The bytes from `start_offset` up to `end_offset`, which lies at the
  /// largest end or past it, inside the image: a section that bytes stored
  /// past the loads make longer.
  Section section_to(std::uint32_t start_offset, std::uint32_t end_offset) const;

  std::uint32_t largest_end() const { return largest_end_; }

  /// Makes the bytes of [start, end), which lie below the largest end,
  /// `value`.
  void fill(std::uint32_t start, std::uint32_t end, unsigned char value);

  /// Writes the `count` bytes at `bytes` at `offset`, inside the image;
  /// past the largest end too, which stays the loads'.
  void store(std::uint32_t offset, const unsigned char* bytes, std::uint32_t count);

 private:
  explicit RamImage(ImageMemory memory) : memory_(std::move(memory)) {}

  ImageMemory memory_;
  std::uint32_t largest_end_ = 0;
  std::size_t expected_loads_ = 0;
  std::uint32_t loads_span_ = kSize;
  bool pages_chosen_ = false;
};

#endif
