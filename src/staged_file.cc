#include "staged_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>

StagedFile::~StagedFile() {
  if (descriptor_ != -1) files_.close_file(descriptor_);
  if (!new_name_.empty() && !kept_) {
    SignalsHeld held;
    remove_file_in(directory_, new_name_.c_str());
    forget_new_file_for_signals(directory_, new_name_.c_str());
  }
  if (directory_open_) close_directory(directory_);
}

namespace {

/// Where the last part of the path `name` begins: after its last
/// separator, or at 0.
std::size_t last_part(const std::string& name) {
  for (std::size_t end = name.size(); end > 0; --end)
    if (is_path_separator(name[end - 1])) return end;
  return 0;
}

}  // namespace

std::string StagedFile::new_name_beside(const std::string& target,
                                        int attempt) const {
  std::string ending = "." + std::to_string(current_pid()) + "." +
                       std::to_string(attempt) + ".tmp";
  // A name too long to take the ending gives way to one of the tool's own
  // in the same directory, which fits wherever the name does.
  if (short_new_name_) return "nimbrel" + ending;
  return target + ending;
}

int StagedFile::create() {
  // An empty name leads nowhere; without this refusal its new file would
  // be made in the current directory, to fail only as it is renamed.
  if (name_.empty()) return ENOENT;
  // A device, a pipe or a terminal is asked for by the name itself, which
  // the system follows: /dev/stdout and /proc/self/fd/1 lead through links
  // whose text (`pipe:[1234]`, say) is no name of a file.
  if (leads_to_device_or_pipe(name_.c_str())) {
    Result<int> opened = files_.open_in_place(name_.c_str());
    descriptor_ = opened.value;
    in_place_ = true;
    return opened.error;
  }
  Result<std::string> target = resolve_links(name_.c_str());
  if (target.error != 0) return target.error;
  // Beside the file it replaces, so that it takes that file's place in one
  // rename within a directory, by names in it.
  std::size_t part = last_part(target.value);
  Result<Directory> directory = open_directory(target.value.substr(0, part));
  if (directory.error != 0) return directory.error;
  directory_ = directory.value;
  directory_open_ = true;
  target_ = target.value.substr(part);
  // A directory, or a name no file can have, would fail only once the
  // output file is written.
  if (target_.empty()) return EISDIR;
  if (int error_number = place_error_in(directory_, target_.c_str()))
    return error_number;
  Result<int> created;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = new_name_beside(target_, attempt);
    SignalsHeld held;
    created = files_.create_new_in(directory_, candidate.c_str());
    if (created.error == 0) {
      descriptor_ = created.value;
      new_name_ = candidate;
      note_new_file_for_signals(directory_, new_name_.c_str(), descriptor_);
      return 0;
    }
    if (created.error == ENAMETOOLONG && !short_new_name_) {
      short_new_name_ = true;
      attempt = -1;
      continue;
    }
    if (created.error != EEXIST) break;
  }
  return created.error;
}

int StagedFile::add(const char* bytes, std::size_t count) {
  return files_.write_all(descriptor_,
                          reinterpret_cast<const unsigned char*>(bytes), count);
}

int StagedFile::finish(int add_error) {
  int closed = files_.close_file(descriptor_);
  descriptor_ = -1;
  return add_error != 0 ? add_error : closed;
}

bool StagedFile::shares_place_with(const char* name) const {
  if (new_name_.empty()) return false;
  Result<std::string> followed = resolve_links(name);
  if (followed.error != 0) return false;
  std::optional<FileIdentity> ours = identity_in(directory_, new_name_.c_str());
  if (!ours) return false;
  std::size_t part = last_part(followed.value);
  Result<Directory> directory = open_directory(followed.value.substr(0, part));
  if (directory.error != 0) return false;
  std::string target = followed.value.substr(part);
  bool shares;
  if (!short_new_name_) {
    // `name`'s target with the new file's ending leads to the new file only
    // for the same file, by whatever path (and whatever case, where the
    // system ignores it).
    std::string spelled = target + new_name_.substr(target_.size());
    shares = identity_in(directory.value, spelled.c_str()) == ours;
  } else {
    // The tool's own new name leads to the new file from the same
    // directory, by whatever path; the file's own name must then be the
    // same.
    shares = identity_in(directory.value, new_name_.c_str()) == ours &&
             target == target_;
  }
  close_directory(directory.value);
  return shares;
}

int StagedFile::keep() {
  if (!in_place_) {
    // Forgotten first: Windows may refuse to rename a file that the
    // signal handler still holds open.
    SignalsHeld held;
    forget_new_file_for_signals(directory_, new_name_.c_str());
    int error_number =
        files_.replace_file_in(directory_, new_name_.c_str(), target_.c_str());
    if (error_number != 0) return error_number;
  }
  kept_ = true;
  return 0;
}

bool would_replace_a_file_of_the_run(const char* name,
                                     const RunFiles& run_files) {
  std::optional<FileIdentity> identity = identity_of_name(name);
  return identity && run_files.count(*identity) > 0;
}
