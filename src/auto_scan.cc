#include "auto_scan.h"

#include <cstring>
#include <new>

#include "hex_field.h"

namespace {

constexpr char kKeyword[] = "local dload ";
constexpr std::size_t kKeywordLength = sizeof kKeyword - 1;
// Large enough that the text arrives in few reads, small enough to stay in
// the processor's caches.
constexpr std::size_t kWindowCapacity = 128 * 1024;

unsigned char fold_case(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

bool ends_address(unsigned char byte) {
  return byte == '\n' || byte == '\r' || byte == ' ';
}

// The keyword search tests 16 positions at a time, for four keyword bytes
// that ordinary text rarely has together.
typedef unsigned char TextBlock __attribute__((vector_size(16)));

}  // namespace

bool DirectiveScanner::obtain_buffer() {
  bytes_.reset(static_cast<unsigned char*>(std::malloc(kWindowCapacity)));
  capacity_ = bytes_ ? kWindowCapacity : 0;
  return bytes_ != nullptr;
}

/// Whether `count` bytes from the scan position are in the window, reading
/// more of the text as needed; false when the text ends before them.
bool DirectiveScanner::have(std::size_t count) {
  while (end_ - start_ < count) {
    if (!read_more()) return false;
  }
  return true;
}

/// Moves the text not yet passed over to the front of the window, growing
/// the window if that makes no room, and reads into the free space.
bool DirectiveScanner::read_more() {
  if (ended_) return false;
  if (start_ > 0) {
    std::memmove(bytes_.get(), bytes_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (end_ == capacity_) {
    void* grown =
        capacity_ <= SIZE_MAX / 2 ? std::realloc(bytes_.get(), capacity_ * 2)
                                  : nullptr;
    if (grown == nullptr) {
      out_of_memory_ = ended_ = true;
      return false;
    }
    bytes_.release();
    bytes_.reset(static_cast<unsigned char*>(grown));
    capacity_ *= 2;
  }
  std::size_t count = source_->read(bytes_.get() + end_, capacity_ - end_);
  if (count == 0) {
    ended_ = true;
    return false;
  }
  end_ += count;
  return true;
}

bool DirectiveScanner::keyword_at(std::size_t index) const {
  const unsigned char* text = bytes_.get() + index;
  for (std::size_t i = 0; i < kKeywordLength; ++i) {
    if (fold_case(text[i]) != kKeyword[i]) return false;
  }
  return true;
}

/// The first index from the scan position at which the whole keyword lies
/// in the window and matches, or end_ when there is none.
std::size_t DirectiveScanner::find_keyword() const {
  constexpr std::size_t kWidth = sizeof(TextBlock);
  std::size_t index = start_;
  while (end_ - index >= kWidth + kKeywordLength - 1) {
    const unsigned char* window = bytes_.get() + index;
    TextBlock at0, at5, at6, at11;
    std::memcpy(&at0, window, kWidth);
    std::memcpy(&at5, window + 5, kWidth);
    std::memcpy(&at6, window + 6, kWidth);
    std::memcpy(&at11, window + 11, kWidth);
    // OR with 0x20 folds a capital letter to its small one and makes no
    // other byte equal to l or d.
    auto candidates = ((at0 | 0x20) == 'l') & (at5 == ' ') &
                      ((at6 | 0x20) == 'd') & (at11 == ' ');
    std::uint64_t halves[2];
    std::memcpy(halves, &candidates, sizeof halves);
    if (halves[0] | halves[1]) {
      for (std::size_t i = 0; i < kWidth; ++i) {
        if (candidates[i] && keyword_at(index + i)) return index + i;
      }
    }
    index += kWidth;
  }
  for (; end_ - index >= kKeywordLength; ++index) {
    if (keyword_at(index)) return index;
  }
  return end_;
}

DirectiveScanner::Result DirectiveScanner::scan(
    TextSource& source, std::vector<LoadDirective>& directives) {
  source_ = &source;
  start_ = end_ = 0;
  ended_ = out_of_memory_ = false;
  try {
    while (have(kKeywordLength)) {
      std::size_t found = find_keyword();
      if (found == end_) {
        // The last bytes may begin a keyword that the next read completes.
        start_ = end_ - (kKeywordLength - 1);
        if (!read_more()) break;
        continue;
      }
      start_ = found;
      directives.push_back(read_directive());
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
  }
  source_ = nullptr;
  return out_of_memory_ ? Result::kOutOfMemory : Result::kScanned;
}

/// Reads the directive whose keyword is at the scan position, and moves the
/// position to the second byte of its name. Offsets count from the scan
/// position, since reading more may move the text in the window.
LoadDirective DirectiveScanner::read_directive() {
  std::size_t name_end = kKeywordLength;
  while (have(name_end + 1) && bytes_.get()[start_ + name_end] != ' ')
    ++name_end;
  // A name that runs to the end of the text has an empty address field.
  std::size_t field_start = name_end;
  std::size_t field_end = name_end;
  if (have(name_end + 1)) {
    bytes_.get()[start_ + name_end] = '\0';
    field_start = field_end = name_end + 1;
    while (have(field_end + 1) && !ends_address(bytes_.get()[start_ + field_end]))
      ++field_end;
  }

  const unsigned char* text = bytes_.get() + start_;
  const char* name = reinterpret_cast<const char*>(text + kKeywordLength);
  std::size_t name_length = name_end - kKeywordLength;
  if (const void* nul = std::memchr(name, '\0', name_length))
    name_length = static_cast<const char*>(nul) - name;
  LoadDirective directive{
      std::string(name, name_length),
      hex_field_value(text + field_start, field_end - field_start)};

  start_ += kKeywordLength + 1;
  if (start_ > end_) start_ = end_;
  return directive;
}
