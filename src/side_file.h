#ifndef NIMBREL_SIDE_FILE_H
#define NIMBREL_SIDE_FILE_H

#include <string>

/// A file that the run writes beside the output file, such as the
/// dependency file: created early, so that a run that can't have it stops
/// before the output file is touched; written late; and put in place only
/// when the run succeeds. Until then, an earlier file of that name stays as
/// it was.
class SideFile {
 public:
  explicit SideFile(const char* name) : name_(name) {}
  /// Removes the new file unless it has taken the side file's place.
  ~SideFile();
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  /// Creates the new file beside the side file, under a name no other file
  /// has. False, with errno set, when it can't be created.
  bool create();
  /// Writes `content` into the new file and closes it. False, with errno
  /// set, when either fails.
  bool write(const std::string& content);
  /// Puts the new file in the side file's place. False, with errno set,
  /// when that fails.
  bool keep();

 private:
  std::string name_;
  std::string new_name_;
  int descriptor_ = -1;
  bool kept_ = false;
};

#endif
