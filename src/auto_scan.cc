#include "auto_scan.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "aligned_read_buffer.h"
#include "hex_field.h"
#include "keyword_search.h"

namespace {

// A keyword that begins in an address field has a blank at its sixth byte,
// which ends the field: it begins among the field's last five bytes. So
// keeping the last kKeywordLength - 1 bytes of the window keeps every place
// where a keyword may still begin.
constexpr std::size_t kKept = TextSource::kRescannedTail;
static_assert(kKept == kKeywordLength - 1, "the bytes a keyword may begin in");
static_assert(kKept <= kReadAlignment, "the room in front of the read area");

bool ends_address(unsigned char byte) {
  return byte == '\n' || byte == '\r' || byte == ' ';
}

/// One scan of a text. Places are counted from the start of the text; the
/// window holds the text from `window_start_` on.
class Scan {
 public:
  Scan(TextSource& source, DirectiveQueue& directives)
      : source_(source), directives_(directives) {
    viewing_ = show(0);
    if (!viewing_) {
      // The bytes that the scan scans again are kept in front of the place
      // that reads fill.
      buffer_.emplace(kReadPiece);
      read_area_ = buffer_->area();
      window_ = read_area_;
    }
  }

  /// Scans the whole text.
  ScannedText run() {
    std::uint64_t place = 0;
    for (;;) {
      const unsigned char* found = find_keyword(at(place), window_end());
      if (found == window_end()) {
        if (!slide(tail_from(place))) return {found_, error_};
        place = window_start_;
        continue;
      }
      place = read_directive(place_of(found) + kKeywordLength);
      ++found_;
    }
  }

 private:
  std::uint64_t end() const { return window_start_ + count_; }
  const unsigned char* at(std::uint64_t place) const {
    return window_ + (place - window_start_);
  }
  const unsigned char* window_end() const { return window_ + count_; }
  std::uint64_t place_of(const unsigned char* byte) const {
    return window_start_ + static_cast<std::uint64_t>(byte - window_);
  }

  /// Where the window's last kKept bytes begin, or `place` if later.
  std::uint64_t tail_from(std::uint64_t place) const {
    return std::max(place, end() - std::min(end(), std::uint64_t{kKept}));
  }

  /// Makes the source's view from `place` on the window; false for a
  /// source that can only be read, whose view is empty.
  bool show(std::uint64_t place) {
    TextView view = source_.view(place);
    // A shorter view holds no keyword, and the scan would end at it.
    assert(view.bytes == nullptr || view.count >= kKeywordLength ||
           view.reaches_end);
    window_ = view.bytes;
    count_ = view.count;
    window_start_ = place;
    if (view.error != 0) error_ = view.error;
    return view.bytes != nullptr;
  }

  /// Drops the text before `keep` and reads more behind what is left; false
  /// once the text has ended.
  bool slide(std::uint64_t keep) {
    if (ended_) return false;
    if (viewing_) {
      std::uint64_t old_end = end();
      show(keep);
      ended_ = end() <= old_end;
      return !ended_;
    }
    auto dropped = static_cast<std::size_t>(keep - window_start_);
    // At most kKept bytes are kept, in front of the place reads fill.
    std::size_t kept = count_ - dropped;
    assert(kept <= kKept);
    std::memmove(read_area_ - kept, window_ + dropped, kept);
    window_ = read_area_ - kept;
    count_ = kept;
    window_start_ = keep;
    TextRead read = source_.read(read_area_, kReadPiece);
    if (read.count == 0) {
      ended_ = true;
      error_ = read.error;
      return false;
    }
    count_ += read.count;
    return true;
  }

  /// Reads the directive whose name begins at `name` and adds it to the
  /// queue; returns where its address field begins, where the search goes
  /// on.
  /// The loader goes on from the name's second byte, but no keyword can
  /// begin between there and the address field, since the name holds no
  /// blank and the blank that ends it no longer counts as one.
  std::uint64_t read_directive(std::uint64_t name) {
    // The name runs to the next blank, over reads; from a NUL on, its
    // bytes are not part of the name that is opened.
    bool ended_at_nul = false;
    std::uint64_t place = name;
    for (;;) {
      std::size_t left = static_cast<std::size_t>(end() - place);
      auto* blank =
          static_cast<const unsigned char*>(std::memchr(at(place), ' ', left));
      std::size_t length =
          blank ? static_cast<std::size_t>(blank - at(place)) : left;
      if (!ended_at_nul) {
        const void* nul = std::memchr(at(place), '\0', length);
        ended_at_nul = nul != nullptr;
        directives_.add_to_name(
            at(place),
            ended_at_nul ? static_cast<std::size_t>(
                      static_cast<const unsigned char*>(nul) - at(place))
                : length);
      }
      if (blank) {
        place = place_of(blank) + 1;
        break;
      }
      if (!slide(end())) {
        // A name that runs to the end of the text has an empty address.
        directives_.end_directive(0);
        return end();
      }
      place = window_start_;
    }

    std::uint64_t field = place;
    std::uint32_t address = 0;
    for (;;) {
      const unsigned char* stop =
          std::find_if(at(place), window_end(), ends_address);
      address = hex_field_extend(address, at(place),
                                 static_cast<std::size_t>(stop - at(place)));
      place = place_of(stop);
      if (stop != window_end()) break;
      // What slides out of the window can't start a keyword any more.
      field = tail_from(field);
      if (!slide(field)) break;
    }
    directives_.end_directive(address);
    return field;
  }

  TextSource& source_;
  DirectiveQueue& directives_;
  // The text from window_start_ on: the source's own memory when it is
  // viewing_, else buffer_, which reads fill from read_area_ on.
  bool viewing_;
  std::optional<AlignedReadBuffer> buffer_;
  unsigned char* read_area_ = nullptr;
  const unsigned char* window_;
  std::uint64_t window_start_ = 0;
  std::size_t count_ = 0;
  bool ended_ = false;
  // The error number of the source's last view or read that failed, else
  // 0.
  int error_ = 0;
  std::size_t found_ = 0;
};

}  // namespace

ScannedText scan_directives(TextSource& source, DirectiveQueue& directives) {
  return Scan(source, directives).run();
}
