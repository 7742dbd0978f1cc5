#ifndef NIMBREL_WRITTEN_FILES_H
#define NIMBREL_WRITTEN_FILES_H

#include <cstddef>

#include "system.h"

/// The calls by which the output file and the side files are made, written
/// and put in place: the system's for the tool; for its tests, calls that
/// can fail. Each is the system layer's call of that name.
class WrittenFiles {
 public:
  virtual ~WrittenFiles() = default;
  virtual int create_or_empty(const char* name) = 0;
  virtual int create_new(const char* name) = 0;
  virtual int open_in_place(const char* name) = 0;
  virtual bool write_all(int descriptor, const unsigned char* bytes,
                         std::size_t count) = 0;
  virtual bool close_file(int descriptor) = 0;
  virtual bool replace_file(const char* from, const char* to) = 0;
  virtual bool cut_to_empty(const char* name, const FileIdentity& identity) = 0;
};

/// Files written on the disk, through the system layer.
class DiskWrittenFiles : public WrittenFiles {
 public:
  int create_or_empty(const char* name) override;
  int create_new(const char* name) override;
  int open_in_place(const char* name) override;
  bool write_all(int descriptor, const unsigned char* bytes,
                 std::size_t count) override;
  bool close_file(int descriptor) override;
  bool replace_file(const char* from, const char* to) override;
  bool cut_to_empty(const char* name, const FileIdentity& identity) override;
};

#endif
