#ifndef NIMBREL_FILE_SYSTEM_H
#define NIMBREL_FILE_SYSTEM_H

// What the tool needs of the system beyond standard C: one side of this
// interface is built for POSIX systems, the other for Windows.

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
  /// A file on a disk, as opposed to a directory, a pipe or a device,
  /// whose length is its content's.
  bool is_regular_file;
  FileIdentity identity;
};

/// The facts of an open file, or nothing, with errno set, when the system
/// can't tell them.
std::optional<OpenFileFacts> open_file_facts(std::FILE* file);

/// Empties the file named `name` if that name still leads to the file of
/// `identity`: a file that another has put in its place is left alone.
/// False when the file is not emptied.
bool cut_to_empty(const char* name, const FileIdentity& identity);

/// Makes a write past the process's file-size limit fail like any other
/// failed write, rather than end the process.
void let_writes_fail_past_file_size_limit();

/// Gives each standard stream that was closed when the tool started a
/// harmless place to go, so that no file the tool opens takes a standard
/// stream's place. False, with errno set, when that fails.
bool open_closed_standard_streams();

/// Creates `name` for writing in binary mode, as a file that no one had:
/// nullptr, with errno set (EEXIST when the name is taken), otherwise.
std::FILE* create_new_file(const char* name);

/// Gives the file `from` the name `to` in one step, in place of any file
/// that had it. False, with errno set, when that fails.
bool replace_file(const char* from, const char* to);

/// This process's number, which no other running process has.
unsigned long process_number();

#endif
