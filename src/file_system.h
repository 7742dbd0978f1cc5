#ifndef NIMBREL_FILE_SYSTEM_H
#define NIMBREL_FILE_SYSTEM_H

// What the tool needs of the file system beyond standard C: one side of
// this interface is built for POSIX systems, the other for Windows.

#include <cstdint>
#include <cstdio>
#include <optional>

/// The length in bytes of an open file, or nothing when it can't be told
/// or the file is a directory.
std::optional<std::uint64_t> open_file_length(std::FILE* file);

/// Whether two open files are one and the same file, whatever names they
/// were opened by.
bool is_same_open_file(std::FILE* a, std::FILE* b);

#endif
