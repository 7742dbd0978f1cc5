#ifndef NIMBREL_TEXT_SOURCE_H
#define NIMBREL_TEXT_SOURCE_H

// The auto file's text as the scan takes it: read a piece at a time, or
// shown in place where the system maps it.

#include <cstddef>
#include <cstdint>

/// Text that a source shows in place, valid until the source's next view.
struct TextView {
  /// nullptr from a source that can only be read.
  const unsigned char* bytes = nullptr;
  std::size_t count = 0;
  /// Whether the text ends with these bytes, as far as the source can tell:
  /// a view that doesn't holds at least 12 bytes, a keyword's length.
  bool reaches_end = false;
  /// The system's error number when the text can't be shown further, else
  /// 0.
  int error = 0;
};

/// What a read of the text gave.
struct TextRead {
  /// How many bytes; 0 once the text has ended or can't be read further.
  std::size_t count = 0;
  /// The system's error number when the read failed, else 0.
  int error = 0;
};

/// Supplies the text of an auto file, a piece at a time.
class TextSource {
 public:
  virtual ~TextSource() = default;
  /// Reads up to `capacity` bytes into `destination`.
  virtual TextRead read(unsigned char* destination, std::size_t capacity) = 0;
  /// How many of a view's last bytes the scan scans again at the start of
  /// the next view: it asks for that view from that many bytes before the
  /// end of this one, or from later. A source whose views end that many
  /// bytes past a boundary of its own has the next one asked from that
  /// boundary on.
  static constexpr std::size_t kRescannedTail = 11;

  /// For a source that holds its text in memory of its own (a mapped
  /// file): the text from `place` on; no bytes once it has ended there or
  /// can't be read further.
  virtual TextView view(std::uint64_t place) {
    static_cast<void>(place);
    return {};
  }
};

#endif
