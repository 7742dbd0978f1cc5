#ifndef NIMBREL_STAGED_FILE_H
#define NIMBREL_STAGED_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "disk_files.h"
#include "system.h"

/// A file that the run writes beside the output file, such as the
/// dependency file: created early, so that a run that can't have it stops
/// before the output file is touched; written late; and renamed into place only
/// when the run succeeds. Until then, an earlier file of that name stays as
/// it was, and a signal that ends the run removes the new one.
///
/// A name that is a symbolic link stays one: the file it leads to is
/// replaced. A device, a pipe or a terminal (`/dev/null`, `/dev/stdout`,
/// say) can't be replaced: it is opened where it is by `create` and
/// written by `write`.
class StagedFile {
 public:
  /// The staged file `name`, made and written through `files`.
  StagedFile(const char* name, WrittenFiles& files)
      : name_(name), files_(files) {}
  /// Removes the new file unless it has taken the staged file's place.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  /// Creates the new file beside the file that the staged file's name leads
  /// to, under a name no other file has: the name with an ending, or one of
  /// the tool's own in that directory where the ending makes it too long.
  /// The error number when it can't be created (ENOENT for an empty name),
  /// and when the name leads to a directory (EISDIR) or is one that no file
  /// can have.
  int create();
  /// Writes `content` into the new file and closes it; the error number
  /// of the first that fails.
  int write(const std::string& content) {
    return finish(add(content.data(), content.size()));
  }
  /// Adds `count` bytes to the new file; the error number when the write
  /// fails.
  int add(const char* bytes, std::size_t count);
  /// Closes the new file, after adds whose first failure was
  /// `add_error` (0 when all worked); the error number of that failure, or
  /// else of the close's.
  int finish(int add_error);
  /// Whether a file renamed to `name` would take this staged file's
  /// place, as the new file shows while it is there: `name`, with the new
  /// file's ending, leads to the new file.
  bool shares_place_with(const char* name) const;
  /// Renames the new file into the staged file's place; the error number when
  /// that fails.
  int keep();

 private:
  /// The name that the new file takes on its `attempt` beside `target`.
  std::string new_name_beside(const std::string& target, int attempt) const;

  std::string name_;
  WrittenFiles& files_;
  // The directory of the file that the staged file's name leads to, once
  // links are followed, and that file's name and the new file's in it.
  Directory directory_;
  bool directory_open_ = false;
  std::string target_;
  std::string new_name_;
  int descriptor_ = -1;
  bool in_place_ = false;
  // Whether the new file's name is the tool's own, not the staged file's with
  // an ending.
  bool short_new_name_ = false;
  bool kept_ = false;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<std::uint64_t>()(identity.file ^ (identity.volume << 1));
  }
};

/// The files that a run reads and writes, each once.
using RunFiles = std::unordered_set<FileIdentity, FileIdentityHash>;

/// Whether a side file named `name` would take the place of one of
/// `run_files`: whether `name` leads to one of them, by whatever name.
bool would_replace_a_file_of_the_run(const char* name,
                                     const RunFiles& run_files);

#endif
