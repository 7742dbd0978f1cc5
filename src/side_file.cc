#include "side_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "system.h"

bool would_replace_file_of_run(const char* name,
                               const std::vector<FileIdentity>& run_files) {
  std::optional<FileIdentity> identity = named_file_identity(name);
  return identity && std::find(run_files.begin(), run_files.end(),
                               *identity) != run_files.end();
}

SideFile::~SideFile() {
  if (descriptor_ != -1) close_file(descriptor_);
  if (!new_name_.empty() && !kept_) std::remove(new_name_.c_str());
}

bool SideFile::create() {
  // Beside the side file, so that putting it in place is one rename within
  // a directory.
  std::string stem = name_ + "." + std::to_string(process_number()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + std::to_string(attempt) + ".tmp";
    descriptor_ = create_new(candidate.c_str());
    if (descriptor_ != -1) {
      new_name_ = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool SideFile::add(const char* bytes, std::size_t count) {
  return write_all(descriptor_, reinterpret_cast<const unsigned char*>(bytes),
                   count);
}

bool SideFile::finish(bool written) {
  int error_number = errno;
  bool closed = close_file(descriptor_);
  descriptor_ = -1;
  if (!written) errno = error_number;
  return written && closed;
}

bool SideFile::shares_place_with(const char* name) const {
  if (new_name_.empty()) return false;
  std::string spelled = name + new_name_.substr(name_.size());
  std::optional<FileIdentity> ours = named_file_identity(new_name_.c_str());
  return ours && would_replace_file_of_run(spelled.c_str(), {*ours});
}

bool SideFile::keep() {
  if (!replace_file(new_name_.c_str(), name_.c_str())) return false;
  kept_ = true;
  return true;
}
