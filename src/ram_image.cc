#include "ram_image.h"

#include "system.h"

namespace {

// A small page's fault costs about what clearing a 2 MiB page does, once
// this many small pages are touched: runs with this many loads, or a first
// load this long, get the large page.
constexpr std::size_t kLargePageLoads = 64;
constexpr std::uint64_t kLargePageLength = 64 * 4096;

}  // namespace

void RamImage::Free::operator()(unsigned char* block) const {
  release_image_memory(block, kSize);
}

std::optional<RamImage> RamImage::obtain() {
  unsigned char* block = obtain_image_memory(kSize);
  if (block == nullptr) return std::nullopt;
  return RamImage(block);
}

unsigned char* RamImage::reserve_load(std::uint32_t address,
                                      std::uint64_t length) {
  std::uint32_t offset = offset_of(address);
  if (offset > kSize || length > kSize - offset) return nullptr;
  if (!pages_chosen_) {
    choose_image_pages(bytes_.get(), kSize,
                       expected_loads_ >= kLargePageLoads ||
                           length >= kLargePageLength);
    pages_chosen_ = true;
  }
  std::uint32_t end = offset + static_cast<std::uint32_t>(length);
  if (end > largest_end_) largest_end_ = end;
  return bytes_.get() + offset;
}

std::optional<RamImage::Section> RamImage::section(
    std::uint32_t start_offset) const {
  if (start_offset > largest_end_) return std::nullopt;
  return Section{bytes_.get() + start_offset, largest_end_ - start_offset};
}
