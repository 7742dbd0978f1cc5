#include "dependency_file.h"

#include <cerrno>

#include "file_system.h"

std::optional<std::string> rule_name(const std::string& name) {
  std::string written;
  std::size_t backslashes = 0;
  for (char c : name) {
    if (c == '\n' || c == '\r') return std::nullopt;
    // A run of backslashes before an escaped character is doubled, so that
    // it stays itself and the escape still escapes.
    if (c == ' ' || c == '\t' || c == '#') {
      written.append(backslashes, '\\');
      written += '\\';
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
    if (c == '$') written += '$';
    written += c;
  }
  // Before the blank, colon or line end that follows the name, a backslash
  // would escape it, and make and ninja keep a doubled one doubled.
  if (backslashes > 0) return std::nullopt;
  return written;
}

std::optional<std::string> dependency_rules(
    const std::string& output_file,
    const std::vector<std::string>& prerequisites) {
  std::optional<std::string> target = rule_name(output_file);
  if (!target) return std::nullopt;
  std::string rules = *target + ":";
  std::string own_rules;
  for (const std::string& prerequisite : prerequisites) {
    std::optional<std::string> written = rule_name(prerequisite);
    if (!written) return std::nullopt;
    rules += " " + *written;
    own_rules += "\n" + *written + ":\n";
  }
  return rules + "\n" + own_rules;
}

DependencyFile::DependencyFile(const char* name, const char* output_file,
                               const char* auto_file)
    : name_(name), output_file_(output_file) {
  add_data_file(auto_file);
}

DependencyFile::~DependencyFile() {
  if (new_file_ != nullptr) std::fclose(new_file_);
  if (!new_name_.empty() && !kept_) std::remove(new_name_.c_str());
}

bool DependencyFile::create() {
  // Beside the dependency file, so that putting it in place is one rename
  // within a directory.
  std::string stem = name_ + "." + std::to_string(process_number()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + std::to_string(attempt) + ".tmp";
    new_file_ = create_new_file(candidate.c_str());
    if (new_file_ != nullptr) {
      new_name_ = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void DependencyFile::add_data_file(const char* name) {
  if (named_.insert(name).second) prerequisites_.push_back(name);
}

bool DependencyFile::write() {
  std::optional<std::string> rules =
      dependency_rules(output_file_, prerequisites_);
  if (!rules) {
    errno = EINVAL;
    return false;
  }
  bool written =
      std::fwrite(rules->data(), 1, rules->size(), new_file_) == rules->size() &&
      std::fflush(new_file_) == 0;
  int error_number = errno;
  bool closed = std::fclose(new_file_) == 0;
  new_file_ = nullptr;
  if (!written) errno = error_number;
  return written && closed;
}

bool DependencyFile::keep() {
  if (!replace_file(new_name_.c_str(), name_.c_str())) return false;
  kept_ = true;
  return true;
}
