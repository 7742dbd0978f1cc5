/*
 * Hands out places in one fixed block and records how far they reach. reserve_load gives the
 * caller a pointer to write through and raises the largest end, which bounds section and fill.
 * Sections are views, not copies, so a later fill or store shows through them.
 */
#include "ram_image.h"

#include <cassert>
#include <cstring>
#include <utility>

std::optional<RamImage> RamImage::obtain() {
  std::optional<ImageMemory> memory = ImageMemory::obtain(kSize);
  if (!memory) return std::nullopt;
  return RamImage(std::move(*memory));
}

unsigned char* RamImage::reserve_load(std::uint32_t address,
                                      std::uint64_t length) {
  std::uint32_t offset = offset_of(address);
  // Testing the offset first keeps the subtraction from wrapping; at offset 0x1FFFF0 up to 16
  // bytes fit, at kSize only an empty load.
  if (offset > kSize || length > kSize - offset) return nullptr;
  if (!pages_chosen_) {
    memory_.choose_pages(expected_loads_, loads_span_, length);
    pages_chosen_ = true;
  }
  std::uint32_t end = offset + static_cast<std::uint32_t>(length);
  if (end > largest_end_) largest_end_ = end;
  return memory_.bytes() + offset;
}

std::optional<RamImage::Section> RamImage::section(
    std::uint32_t start_offset) const {
  // A start equal to the largest end gives an empty section, not nothing.
  if (start_offset > largest_end_) return std::nullopt;
  return Section{memory_.bytes() + start_offset, largest_end_ - start_offset};
}

void RamImage::fill(std::uint32_t start, std::uint32_t end, unsigned char value) {
  assert(start <= end && end <= largest_end_);
  std::memset(memory_.bytes() + start, value, end - start);
}

RamImage::Section RamImage::section_to(std::uint32_t start_offset,
                                       std::uint32_t end_offset) const {
  assert(start_offset <= largest_end_ && largest_end_ <= end_offset &&
         end_offset <= kSize);
  return Section{memory_.bytes() + start_offset, end_offset - start_offset};
}

void RamImage::store(std::uint32_t offset, const unsigned char* bytes,
                     std::uint32_t count) {
  assert(offset <= kSize && count <= kSize - offset);
  std::memcpy(memory_.bytes() + offset, bytes, count);
}
