#ifndef NIMBREL_IMAGE_MEMORY_H
#define NIMBREL_IMAGE_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

/// A zero-filled block from the system, for the RAM image and for what is
/// kept beside it byte for byte (the bytes' owners): pages that are never
/// touched take no memory. It chooses its pages once, before the first
/// load, and gives itself back when it goes.
class ImageMemory {
 public:
  /// `size` bytes, a power of two, or nothing when they can't be had.
  static std::optional<ImageMemory> obtain(std::size_t size);

  unsigned char* bytes() const { return block_.get(); }
  std::size_t size() const { return block_.get_deleter().size; }

  /// Chooses the block's pages before any of it is touched, for a run of
  /// `expected_loads` loads that lie within `loads_span` bytes of the block
  /// and whose first fills `first_load_bytes` of them: one large page where
  /// clearing it costs less than the small pages' faults would.
  void choose_pages(std::size_t expected_loads, std::uint64_t loads_span,
                    std::uint64_t first_load_bytes);

 private:
  struct Release {
    std::size_t size;
    void operator()(unsigned char* block) const;
  };
  ImageMemory(unsigned char* block, std::size_t size) : block_(block, {size}) {}

  std::unique_ptr<unsigned char, Release> block_;
};

#endif
