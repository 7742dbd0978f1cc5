/*
 * Writes a file under a temporary name and renames it over its target only at the end. Calls run
 * in the order create, add, finish, keep; the destructor removes a new file that keep did not put
 * in place. A device or pipe is opened where it is, so it has no new name and no rename.
 */
#include "side_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

SideFile::~SideFile() {
  if (descriptor_ != -1) close_file(descriptor_);
  if (!new_name_.empty() && !kept_) {
    InterruptionsHeld held;
    std::remove(new_name_.c_str());
    forget_new_file_for_interruptions(new_name_.c_str());
  }
}

bool SideFile::create() {
  std::optional<std::string> target = name_behind_links(name_.c_str());
  if (!target) return false;
  target_ = *target;
  if (leads_to_device_or_pipe(target_.c_str())) {
    descriptor_ = open_in_place(target_.c_str());
    in_place_ = true;
    return descriptor_ != -1;
  }
  // Beside the file it replaces, so that putting it in place is one rename
  // within a directory.
  std::string stem = target_ + "." + std::to_string(process_number()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + std::to_string(attempt) + ".tmp";
    InterruptionsHeld held;
    descriptor_ = create_new(candidate.c_str());
    if (descriptor_ != -1) {
      new_name_ = candidate;
      note_new_file_for_interruptions(new_name_.c_str(), descriptor_);
      return true;
    }
    // Only a taken name moves on to the next of the 100 candidates, endings 0 to 99.
    if (errno != EEXIST) return false;
  }
  return false;
}

bool SideFile::add(const char* bytes, std::size_t count) {
  return write_all(descriptor_, reinterpret_cast<const unsigned char*>(bytes),
                   count);
}

bool SideFile::finish(bool written) {
  // Closing may overwrite errno, so a failed add's reason is saved before it and put back after.
  int error_number = errno;
  bool closed = close_file(descriptor_);
  descriptor_ = -1;
  if (!written) errno = error_number;
  return written && closed;
}

bool SideFile::shares_place_with(const char* name) const {
  if (new_name_.empty()) return false;
  std::optional<std::string> target = name_behind_links(name);
  if (!target) return false;
  // With target_ `a.d` and new_name_ `a.d.71.0.tmp`, a name leading to `b.d` is spelled
  // `b.d.71.0.tmp`, which is not our file.
  std::string spelled = *target + new_name_.substr(target_.size());
  std::optional<FileIdentity> ours = identity_of_name(new_name_.c_str());
  return ours && would_replace_a_file_of_the_run(spelled.c_str(), {*ours});
}

bool SideFile::keep() {
  if (!in_place_) {
    // Forgotten first: Windows may refuse to rename a file that the
    // interruptions still hold open.
    InterruptionsHeld held;
    forget_new_file_for_interruptions(new_name_.c_str());
    if (!replace_file(new_name_.c_str(), target_.c_str())) return false;
  }
  // A failed rename returns before this, so the destructor still removes the new file.
  kept_ = true;
  return true;
}

bool would_replace_a_file_of_the_run(const char* name, const RunFiles& run_files) {
  std::optional<FileIdentity> identity = identity_of_name(name);
  return identity && run_files.count(*identity) > 0;
}
