#ifndef NIMBREL_WRITTEN_FILES_H
#define NIMBREL_WRITTEN_FILES_H

#include <cstddef>

#include "system.h"

/// The calls by which the output file and the side files are made, written
/// and put in place: the system's for the tool; for its tests, calls that
/// can fail. Each is the system layer's call of that name, and returns
/// what that call returns.
class WrittenFiles {
 public:
  virtual ~WrittenFiles() = default;
  virtual Result<int> create_or_empty(const char* name) = 0;
  virtual Result<int> create_new(const char* name) = 0;
  virtual Result<int> open_in_place(const char* name) = 0;
  virtual int write_all(int descriptor, const unsigned char* bytes,
                        std::size_t count) = 0;
  virtual int close_file(int descriptor) = 0;
  virtual int replace_file(const char* from, const char* to) = 0;
  virtual bool cut_to_empty(const char* name, const FileIdentity& identity) = 0;
};

/// Files written on the disk, through the system layer.
class DiskWrittenFiles : public WrittenFiles {
 public:
  Result<int> create_or_empty(const char* name) override;
  Result<int> create_new(const char* name) override;
  Result<int> open_in_place(const char* name) override;
  int write_all(int descriptor, const unsigned char* bytes,
                std::size_t count) override;
  int close_file(int descriptor) override;
  int replace_file(const char* from, const char* to) override;
  bool cut_to_empty(const char* name, const FileIdentity& identity) override;
};

#endif
