#ifndef NIMBREL_INPUTS_FILE_H
#define NIMBREL_INPUTS_FILE_H

// The inputs file: the files that the run read, one name a line, with no
// escapes, for build systems and scripts that read such lists.

#include <string>
#include <unordered_set>

#include "staged_file.h"

/// The inputs file: the auto file's name as given, then each data file's
/// as opened, in load order, each once and ended by a line feed; written
/// into a side file that takes the inputs file's place only when the run
/// succeeds.
class InputsFile : private StagedFile {
 public:
  // Created, asked of its place and renamed into place as a staged file.
  using StagedFile::create;
  using StagedFile::shares_place_with;
  using StagedFile::keep;

  /// The inputs file `name` of a run on `auto_file`, written through
  /// `files`.
  InputsFile(const char* name, const char* auto_file, WrittenFiles& files);

  /// Counts a data file as read; one read again is named once.
  void add_data_file(const char* name);
  /// Writes the names into the side file and closes it; the error number
  /// when that fails (EINVAL for a name with a line feed or carriage
  /// return, which can't stand on a line).
  int write();

 private:
  std::string lines_;
  std::unordered_set<std::string> named_;
  // Whether a name so far can't stand on a line.
  bool unlistable_ = false;
};

#endif
