#ifndef NIMBREL_SIDE_FILE_H
#define NIMBREL_SIDE_FILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "system.h"

/// Whether a file put in place as `name` would replace one of `run_files`,
/// the files that the run reads and writes: `name` leads to one of them.
bool would_replace_file_of_run(const char* name,
                               const std::vector<FileIdentity>& run_files);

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
  bool write(const std::string& content) {
    return finish(add(content.data(), content.size()));
  }
  /// Adds `count` bytes to the new file. False, with errno set, when the
  /// write fails.
  bool add(const char* bytes, std::size_t count);
  /// Closes the new file, after adds that all worked unless `written` is
  /// false. False, with errno set to the first failure's reason, when one
  /// failed or the close fails.
  bool finish(bool written);
  /// Whether a file put in place as `name` would take this side file's
  /// place, as the new file shows while it is there: `name`, with the new
  /// file's ending, leads to the new file.
  bool shares_place_with(const char* name) const;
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
