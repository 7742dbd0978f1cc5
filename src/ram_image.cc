#include "ram_image.h"

#include <cstdlib>

void RamImage::Free::operator()(unsigned char* block) const { std::free(block); }

std::optional<RamImage> RamImage::obtain() {
  auto* block = static_cast<unsigned char*>(std::calloc(kSize, 1));
  if (block == nullptr) return std::nullopt;
  return RamImage(block);
}

unsigned char* RamImage::reserve_load(std::uint32_t address,
                                      std::uint64_t length) {
  std::uint32_t offset = offset_of(address);
  if (offset > kSize || length > kSize - offset) return nullptr;
  std::uint32_t end = offset + static_cast<std::uint32_t>(length);
  if (end > largest_end_) largest_end_ = end;
  return bytes_.get() + offset;
}

std::optional<RamImage::Section> RamImage::section(
    std::uint32_t start_offset) const {
  if (start_offset > largest_end_) return std::nullopt;
  return Section{bytes_.get() + start_offset, largest_end_ - start_offset};
}
