#include "byte_owners.h"

#include <algorithm>
#include <new>

ByteOwners::ByteOwners(std::uint32_t size)
    // calloc hands a block this large out as pages of zeros that take no
    // memory until written.
    : owners_(static_cast<std::uint32_t*>(
          std::calloc(std::max<std::uint32_t>(size, 1), sizeof(std::uint32_t)))) {
  if (!owners_) throw std::bad_alloc();
}

std::uint32_t ByteOwners::end_of_run(std::uint32_t start,
                                     std::uint32_t end) const {
  const std::uint32_t* owners = owners_.get();
  std::uint32_t owner = owners[start];
  const std::uint32_t* found =
      std::find_if(owners + start + 1, owners + end,
                   [owner](std::uint32_t other) { return other != owner; });
  return static_cast<std::uint32_t>(found - owners);
}

void ByteOwners::take(std::uint32_t start, std::uint32_t end,
                      std::uint32_t load) {
  std::fill(owners_.get() + start, owners_.get() + end, load + 1);
}
