/*
 * Keeps one 32-bit word for each byte of the image, overwrites ranges of words as loads arrive,
 * and finds where a stretch of equal words ends. What take stores is what for_each_run later reads
 * back through end_of_run.
 */
#include "byte_owners.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

ImageMemory obtain_or_throw(std::size_t size) {
  std::optional<ImageMemory> memory = ImageMemory::obtain(size);
  if (!memory) throw std::bad_alloc();
  return std::move(*memory);
}

}  // namespace

ByteOwners::ByteOwners(std::uint32_t size, std::size_t expected_loads)
    : memory_(obtain_or_throw(std::size_t{size} * sizeof(std::uint32_t))),
      expected_loads_(expected_loads) {}

void ByteOwners::expect_first_load(std::uint32_t length) {
  // Where the loads lie is not known here: anywhere in the image.
  memory_.choose_pages(expected_loads_, memory_.size(),
                       std::uint64_t{length} * sizeof(std::uint32_t));
}

std::uint32_t ByteOwners::end_of_run(std::uint32_t start,
                                     std::uint32_t end) const {
  const std::uint32_t* owners = this->owners();
  std::uint32_t owner = owners[start];
  // The search starts after start, so a run holds at least one byte and for_each_run moves on;
  // start must be below end.
  const std::uint32_t* found =
      std::find_if(owners + start + 1, owners + end,
                   [owner](std::uint32_t other) { return other != owner; });
  return static_cast<std::uint32_t>(found - owners);
}

void ByteOwners::take(std::uint32_t start, std::uint32_t end,
                      std::uint32_t load) {
  // Load 0 is stored as 1, and the highest load, 0xFFFFFFFE, as 0xFFFFFFFF, so the sum doesn't
  // wrap to kNone.
  std::fill(owners() + start, owners() + end, load + 1);
}
