#ifndef NIMBREL_UNUSED_INPUTS_FILE_H
#define NIMBREL_UNUSED_INPUTS_FILE_H

#include "declared_list.h"
#include "staged_file.h"

/// The unused inputs file: each line of the declared list that the run did
/// not read, in the list's order, each ended by a line feed; written into a
/// side file that takes the file's place only when the run succeeds. The
/// auto file counts as read.
class UnusedInputsFile : private StagedFile {
 public:
  // Created, asked of its place and renamed into place as a staged file.
  using StagedFile::create;
  using StagedFile::shares_place_with;
  using StagedFile::keep;

  /// The unused inputs file `name` of a run on `auto_file` whose inputs
  /// `declared` lists, written through `files`.
  UnusedInputsFile(const char* name, const char* auto_file,
                   DeclaredList& declared, WrittenFiles& files)
      : StagedFile(name, files), auto_file_(auto_file), declared_(declared) {}

  /// Writes the lines that weren't read into the side file and closes it;
  /// the error number when that fails.
  int write() {
    declared_.take(auto_file_);
    return StagedFile::write(declared_.unread_lines());
  }

 private:
  const char* auto_file_;
  DeclaredList& declared_;
};

#endif
