#ifndef NIMBREL_DEPENDENCY_FILE_H
#define NIMBREL_DEPENDENCY_FILE_H

// The dependency file: a make rule that names the files the output file
// was made from, for build systems that read such rules back.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "staged_file.h"

/// `name` written so that GNU make and ninja both read it back as that name
/// of a file, or nothing when no form of it does: a name with a character
/// that one of them can't read back (a line end, a control character, a
/// quote, `%`, `=`, `(`, `[` and the like), or one that make takes for a
/// special target, a suffix rule or the home folder.
std::optional<std::string> rule_name(const std::string& name);

/// The rules: `output_file` depends on each of `prerequisites`, and each of
/// those has a rule of its own without prerequisites, so that a file that
/// is no longer named and is gone breaks no build. Nothing when a name
/// can't be written.
std::optional<std::string> dependency_rules(
    const std::string& output_file,
    const std::vector<std::string>& prerequisites);

/// The dependency file: the rules for the output file, written into a side
/// file that takes the dependency file's place only when the run succeeds.
class DependencyFile : private StagedFile {
 public:
  // Created, asked of its place and renamed into place as a staged file.
  using StagedFile::create;
  using StagedFile::shares_place_with;
  using StagedFile::keep;

  /// The dependency file `name` of a run on `auto_file` into
  /// `output_file`, which is made from the auto file and the data files
  /// added to it; written through `files`.
  DependencyFile(const char* name, const char* auto_file,
                 const char* output_file, WrittenFiles& files);

  /// Counts a data file as loaded; one loaded again is named once.
  void add_data_file(const char* name);
  /// Writes the rules into the side file and closes it; the error number
  /// when that fails (EINVAL for a name the rules can't carry).
  int write();

 private:
  std::string output_file_;
  std::vector<std::string> prerequisites_;
  std::unordered_set<std::string> named_;
};

#endif
