#include "byte_owners.h"

#include <algorithm>
#include <new>

#include "system.h"

namespace {

// As for the image: past this many small pages touched, one large page
// costs less. A run of this many loads touches as many, and so does a first
// load whose owners fill this many pages.
constexpr std::size_t kLargePageLoads = 64;
constexpr std::uint64_t kLargePageLength = 64 * 4096 / sizeof(std::uint32_t);

}  // namespace

void ByteOwners::Free::operator()(std::uint32_t* owners) const {
  release_image_memory(reinterpret_cast<unsigned char*>(owners), bytes);
}

ByteOwners::ByteOwners(std::uint32_t size, std::size_t expected_loads)
    : owners_(nullptr, Free{std::size_t{size} * sizeof(std::uint32_t)}),
      expected_loads_(expected_loads) {
  // Zeros, which take no memory until written.
  owners_.reset(reinterpret_cast<std::uint32_t*>(
      obtain_image_memory(owners_.get_deleter().bytes)));
  if (!owners_) throw std::bad_alloc();
}

void ByteOwners::expect_first_load(std::uint32_t length) {
  choose_image_pages(reinterpret_cast<unsigned char*>(owners_.get()),
                     owners_.get_deleter().bytes,
                     expected_loads_ >= kLargePageLoads ||
                         length >= kLargePageLength);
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
