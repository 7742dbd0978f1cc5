#include "image_memory.h"

#include "system.h"

namespace {

// A small page's fault costs about what clearing a 2 MiB page does, once
// this many small pages are touched: runs with this many loads over as
// many pages, or a first load that fills as many, get the large page. Many
// loads within a few pages (the same small file again and again) keep the
// small ones.
constexpr std::size_t kLargePageLoads = 64;
constexpr std::uint64_t kLargePageBytes = 64 * 4096;

}  // namespace

void ImageMemory::Release::operator()(unsigned char* block) const {
  release_image_memory(block, size);
}

std::optional<ImageMemory> ImageMemory::obtain(std::size_t size) {
  unsigned char* block = obtain_image_memory(size);
  if (block == nullptr) return std::nullopt;
  return ImageMemory(block, size);
}

void ImageMemory::choose_pages(std::size_t expected_loads,
                               std::uint64_t loads_span,
                               std::uint64_t first_load_bytes) {
  unsigned char* chosen = choose_image_pages(
      block_.get(), block_.get_deleter().size,
      (expected_loads >= kLargePageLoads && loads_span >= kLargePageBytes) ||
          first_load_bytes >= kLargePageBytes);
  // An untouched block that was moved has been given back.
  static_cast<void>(block_.release());
  block_.reset(chosen);
}
