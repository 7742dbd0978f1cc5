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
class InputsFile {
 public:
  /// The inputs file `name` of a run on `auto_file`, written through
  /// `files`.
  InputsFile(const char* name, const char* auto_file, WrittenFiles& files);

  /// Creates the side file; the error number when it can't be had.
  int create() { return file_.create(); }
  /// Counts a data file as read; one read again is named once.
  void add_data_file(const char* name);
  /// Writes the names into the side file and closes it; the error number
  /// when that fails (EINVAL for a name with a line feed or carriage
  /// return, which can't stand on a line).
  int write();
  /// Whether a file renamed to `name` would take the inputs file's
  /// place; only between create and keep.
  bool shares_place_with(const char* name) const {
    return file_.shares_place_with(name);
  }
  /// Renames the inputs file into place; the error number when that fails.
  int keep() { return file_.keep(); }

 private:
  StagedFile file_;
  std::string lines_;
  std::unordered_set<std::string> named_;
  // Whether a name so far can't stand on a line.
  bool unlistable_ = false;
};

#endif
