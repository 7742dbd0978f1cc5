#ifndef NIMBREL_DEPENDENCY_FILE_H
#define NIMBREL_DEPENDENCY_FILE_H

// The dependency file: a make rule that names the files the output file
// was made from, for build systems that read such rules back.

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

/// `name` written so that make and ninja read it back as it is, or nothing
/// when the rule syntax can't carry it: a line end in it, or a backslash at
/// its end.
std::optional<std::string> rule_name(const std::string& name);

/// The rules: `output_file` depends on each of `prerequisites`, and each of
/// those has a rule of its own without prerequisites, so that a file that
/// is no longer named and is gone breaks no build. Nothing when a name
/// can't be written.
std::optional<std::string> dependency_rules(
    const std::string& output_file,
    const std::vector<std::string>& prerequisites);

/// A dependency file on its way: the rules go into a new file beside it,
/// which takes its place only when the run has succeeded. Until then an
/// earlier dependency file stays as it was.
class DependencyFile {
 public:
  /// The dependency file `name` for `output_file`, which is made from
  /// `auto_file` and the data files added to it.
  DependencyFile(const char* name, const char* output_file,
                 const char* auto_file);
  /// Removes the new file unless it has taken the dependency file's place.
  ~DependencyFile();
  DependencyFile(const DependencyFile&) = delete;
  DependencyFile& operator=(const DependencyFile&) = delete;

  /// Creates the new file, under a name no other file has. False, with
  /// errno set, when it can't be created.
  bool create();
  /// Counts a data file as loaded; one loaded again is named once.
  void add_data_file(const char* name);
  /// Writes the rules into the new file and closes it. False, with errno
  /// set (EINVAL for a name the rules can't carry), when that fails.
  bool write();
  /// Puts the new file in the dependency file's place. False, with errno
  /// set, when that fails.
  bool keep();

 private:
  std::string name_;
  std::string output_file_;
  std::vector<std::string> prerequisites_;
  std::unordered_set<std::string> named_;
  std::string new_name_;
  std::FILE* new_file_ = nullptr;
  bool kept_ = false;
};

#endif
