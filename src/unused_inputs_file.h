#ifndef NIMBREL_UNUSED_INPUTS_FILE_H
#define NIMBREL_UNUSED_INPUTS_FILE_H

#include "declared_list.h"
#include "staged_file.h"

/// The unused inputs file: each line of the declared list that the run did
/// not read, in the list's order, each ended by a line feed; written into a
/// side file that takes the file's place only when the run succeeds. The
/// auto file counts as read.
class UnusedInputsFile {
 public:
  /// The unused inputs file `name` of a run on `auto_file` whose inputs
  /// `declared` lists, written through `files`.
  UnusedInputsFile(const char* name, const char* auto_file,
                   DeclaredList& declared, WrittenFiles& files)
      : file_(name, files), auto_file_(auto_file), declared_(declared) {}

  /// Creates the side file; the error number when it can't be had.
  int create() { return file_.create(); }
  /// Writes the lines that weren't read into the side file and closes it;
  /// the error number when that fails.
  int write() {
    declared_.take(auto_file_);
    return file_.write(declared_.unread_lines());
  }
  /// Whether a file renamed to `name` would take this file's place;
  /// only between create and keep.
  bool shares_place_with(const char* name) const {
    return file_.shares_place_with(name);
  }
  /// Renames the file into place; the error number when that fails.
  int keep() { return file_.keep(); }

 private:
  StagedFile file_;
  const char* auto_file_;
  DeclaredList& declared_;
};

#endif
