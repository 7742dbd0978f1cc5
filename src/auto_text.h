#ifndef NIMBREL_AUTO_TEXT_H
#define NIMBREL_AUTO_TEXT_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

/// The bytes of an auto file, read whole into a buffer of the tool's own.
/// The text is not terminated: `length()` is where it ends.
class AutoText {
 public:
  /// Obtains the starting buffer; false when the memory can't be had.
  bool obtain();

  enum class ReadResult { kRead, kOutOfMemory, kReadFailed };
  /// Reads `file` to its end, growing the buffer as needed, so that a pipe
  /// serves as well as a file. On kReadFailed errno tells why.
  ReadResult read_whole(std::FILE* file);

  unsigned char* bytes() { return bytes_.get(); }
  std::size_t length() const { return length_; }

 private:
  bool grow_to(std::size_t capacity);

  struct Free {
    void operator()(unsigned char* block) const { std::free(block); }
  };
  std::unique_ptr<unsigned char, Free> bytes_;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
};

#endif
