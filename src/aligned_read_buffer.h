#ifndef NIMBREL_ALIGNED_READ_BUFFER_H
#define NIMBREL_ALIGNED_READ_BUFFER_H

// The memory that the auto file's text is read into.

#include <cstddef>
#include <cstdint>
#include <memory>

/// Reads that land on a page boundary, from a page boundary of the file,
/// copy fastest.
constexpr std::size_t kReadAlignment = 4096;

/// How much of the text one read asks for: enough that the text arrives in
/// few reads, little enough to stay in the processor's caches.
constexpr std::size_t kReadPiece = 128 * 1024;

/// Room for reads of up to `capacity` bytes at a place aligned to
/// kReadAlignment, behind kReadAlignment bytes of room for what the reader
/// keeps of the read before. Left uninitialised: only the bytes that reads
/// put there are read.
class AlignedReadBuffer {
 public:
  explicit AlignedReadBuffer(std::size_t capacity)
      : memory_(new unsigned char[capacity + 2 * kReadAlignment]) {
    auto begin = reinterpret_cast<std::uintptr_t>(memory_.get());
    area_ = memory_.get() + kReadAlignment +
            (kReadAlignment - begin % kReadAlignment) % kReadAlignment;
  }

  /// Where reads fill it.
  unsigned char* area() const { return area_; }

 private:
  std::unique_ptr<unsigned char[]> memory_;
  unsigned char* area_;
};

#endif
