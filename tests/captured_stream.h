#ifndef NIMBREL_TESTS_CAPTURED_STREAM_H
#define NIMBREL_TESTS_CAPTURED_STREAM_H

#include <cstdio>
#include <string>

/// A console stream whose text the test can read back.
class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* get() { return file_; }
  /// Everything written to the stream so far.
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file_))
      text.append(buffer, count);
    return text;
  }

 private:
  std::FILE* file_;
};

#endif
