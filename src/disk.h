#ifndef NIMBREL_DISK_H
#define NIMBREL_DISK_H

// The disk behind the scan's and the loader's interfaces, through C stdio.

#include <cstdio>
#include <memory>

#include "auto_scan.h"
#include "file_system.h"
#include "load.h"

/// The text of an auto file open as a stream, and whether reading it
/// failed.
class AutoText : public TextSource {
 public:
  /// Whether a read failed, and the system's error number for it.
  bool failed() const { return failed_; }
  int error_number() const { return error_number_; }

 protected:
  void fail(int error_number) {
    failed_ = true;
    error_number_ = error_number;
  }

 private:
  bool failed_ = false;
  int error_number_ = 0;
};

/// Reads an auto file from an open stream, up to its first end: on a
/// terminal, one end-of-file ends it.
class FileTextSource : public AutoText {
 public:
  explicit FileTextSource(std::FILE* file);
  std::size_t read(unsigned char* destination, std::size_t capacity) override;

 private:
  std::FILE* file_;
};

/// The text of the auto file just opened as `file`: mapped into memory a
/// window at a time where the system can map it (a regular file), read
/// from the stream otherwise (a pipe, a terminal). One file per system.
std::unique_ptr<AutoText> open_auto_text(std::FILE* file);

/// Opens data files from the disk, relative to the current directory unless
/// a name says otherwise, and tells the run's output file apart from them.
class DiskDataFileOpener : public DataFileOpener {
 public:
  explicit DiskDataFileOpener(const FileIdentity& output_file)
      : output_file_(output_file) {}
  std::unique_ptr<DataFile> open(const char* name) override;

 private:
  FileIdentity output_file_;
};

#endif
