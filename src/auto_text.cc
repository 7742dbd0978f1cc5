#include "auto_text.h"

#include <cerrno>
#include <optional>

#include "file_system.h"

namespace {
// Enough for any hand-written auto file; larger ones grow the buffer.
constexpr std::size_t kStartingCapacity = 30000;
}  // namespace

bool AutoText::obtain() { return grow_to(kStartingCapacity); }

bool AutoText::grow_to(std::size_t capacity) {
  void* block = std::realloc(bytes_.get(), capacity);
  if (block == nullptr) return false;
  bytes_.release();
  bytes_.reset(static_cast<unsigned char*>(block));
  capacity_ = capacity;
  return true;
}

AutoText::ReadResult AutoText::read_whole(std::FILE* file) {
  // One byte more than the file's length lets the read meet the end of the
  // file without growing the buffer again.
  std::optional<std::uint64_t> expected = open_file_length(file);
  if (expected && *expected < SIZE_MAX && *expected + 1 > capacity_ &&
      !grow_to(static_cast<std::size_t>(*expected + 1)))
    return ReadResult::kOutOfMemory;

  length_ = 0;
  for (;;) {
    if (length_ == capacity_) {
      if (capacity_ > SIZE_MAX / 2 || !grow_to(capacity_ * 2))
        return ReadResult::kOutOfMemory;
    }
    std::size_t count =
        std::fread(bytes_.get() + length_, 1, capacity_ - length_, file);
    length_ += count;
    if (count == 0) {
      if (std::ferror(file)) return ReadResult::kReadFailed;
      return ReadResult::kRead;
    }
  }
}
