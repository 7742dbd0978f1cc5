#ifndef NIMBREL_DISK_FILES_H
#define NIMBREL_DISK_FILES_H

// The seams between the tool and the disk: the data files it reads and the
// files it writes, each through an interface that the tests fill in with
// files of their own, and through the system layer for the tool.

#include <cstddef>
#include <optional>

#include "system.h"

/// Where data files come from: the disk for the tool, memory for its tests.
/// One file is open at a time.
class DataFiles {
 public:
  virtual ~DataFiles() = default;
  /// Opens the named file: 0, or the error number when it can't be opened.
  virtual int open(const char* name) = 0;
  /// The open file's facts, or nothing when the system can't tell them.
  virtual std::optional<FileFacts> facts() = 0;
  /// Reads exactly `count` bytes of the open file; false on a read error or
  /// a short read.
  virtual bool read_exactly(unsigned char* destination, std::size_t count) = 0;
  /// Closes the open file.
  virtual void close() = 0;
};

/// Data files on the disk, relative to the current directory unless a name
/// says otherwise. Its calls are defined here, where the loads can see them,
/// so that the compiler calls them directly, once for each directive.
class DiskDataFiles : public DataFiles {
 public:
  int open(const char* name) override {
    Result<int> opened = open_data_file(name, facts_);
    descriptor_ = opened.value;
    return opened.error;
  }
  std::optional<FileFacts> facts() override { return facts_; }
  bool read_exactly(unsigned char* destination, std::size_t count) override {
    while (count > 0) {
      Result<std::size_t> got = read_some(descriptor_, destination, count);
      if (got.error != 0 || got.value == 0) return false;
      destination += got.value;
      count -= got.value;
    }
    return true;
  }
  void close() override {
    close_file(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_ = -1;
  // The open file's facts, which its open learnt.
  std::optional<FileFacts> facts_;
};

/// The calls by which the output file and the side files are made, written
/// and renamed into place: the system's for the tool; for its tests, calls
/// that can fail. Each is the system layer's call of that name, and returns
/// what that call returns.
class WrittenFiles {
 public:
  virtual ~WrittenFiles() = default;
  virtual Result<int> create_or_empty(const char* name) = 0;
  virtual Result<int> create_new_in(const Directory& directory,
                                    const char* name) = 0;
  virtual Result<int> open_in_place(const char* name) = 0;
  virtual int write_all(int descriptor, const unsigned char* bytes,
                        std::size_t count) = 0;
  virtual int close_file(int descriptor) = 0;
  virtual int replace_file_in(const Directory& directory, const char* from,
                              const char* to) = 0;
  virtual bool truncate_file(const char* name,
                             const FileIdentity& identity) = 0;
};

/// Files written on the disk, through the system layer.
class DiskWrittenFiles : public WrittenFiles {
 public:
  Result<int> create_or_empty(const char* name) override;
  Result<int> create_new_in(const Directory& directory,
                            const char* name) override;
  Result<int> open_in_place(const char* name) override;
  int write_all(int descriptor, const unsigned char* bytes,
                std::size_t count) override;
  int close_file(int descriptor) override;
  int replace_file_in(const Directory& directory, const char* from,
                      const char* to) override;
  bool truncate_file(const char* name, const FileIdentity& identity) override;
};

#endif
