#include "image_memory.h"

#include "system.h"

namespace {

// A small page's fault costs about what clearing a 2 MiB page does, once
// this many small pages are touched: runs with this many loads, or a first
// load that fills this many pages, get the large page.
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
                               std::uint64_t first_load_bytes) {
  choose_image_pages(block_.get(), block_.get_deleter().size,
                     expected_loads >= kLargePageLoads ||
                         first_load_bytes >= kLargePageBytes);
}
