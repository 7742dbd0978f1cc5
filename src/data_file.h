#ifndef NIMBREL_DATA_FILE_H
#define NIMBREL_DATA_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

/// A data file, open for loading into the image.
class DataFile {
 public:
  virtual ~DataFile() = default;
  /// The whole file's length in bytes, or nothing when it has none that can
  /// be read (a directory, say).
  virtual std::optional<std::uint64_t> length() = 0;
  /// Whether this is the very file the run is writing its output to.
  virtual bool is_output_file() = 0;
  /// Reads exactly `count` bytes; false on a read error or a short read.
  virtual bool read_exactly(unsigned char* destination, std::size_t count) = 0;
};

/// Where data files come from: the disk for the tool, memory for its tests.
class DataFileOpener {
 public:
  virtual ~DataFileOpener() = default;
  /// The named file, or nullptr with errno set when it can't be opened.
  virtual std::unique_ptr<DataFile> open(const char* name) = 0;
};

/// Opens data files from the disk, relative to the current directory unless
/// a name says otherwise, and knows the run's output file to tell it apart.
class DiskDataFiles : public DataFileOpener {
 public:
  explicit DiskDataFiles(std::FILE* output_file) : output_file_(output_file) {}
  std::unique_ptr<DataFile> open(const char* name) override;

 private:
  std::FILE* output_file_;
};

#endif
