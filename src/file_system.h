#ifndef NIMBREL_FILE_SYSTEM_H
#define NIMBREL_FILE_SYSTEM_H

// What the tool needs of the file system beyond standard C: one side of
// this interface is built for POSIX systems, the other for Windows.

#include <cstdint>
#include <cstdio>
#include <optional>

/// Tells files apart: two open files with equal identities are one file,
/// whatever names they were opened by.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t file;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
};

/// What the tool needs to know of an open file.
struct OpenFileFacts {
  std::uint64_t length;
  bool is_directory;
  FileIdentity identity;
};

/// The facts of an open file, or nothing when the system can't tell them.
std::optional<OpenFileFacts> open_file_facts(std::FILE* file);

#endif
