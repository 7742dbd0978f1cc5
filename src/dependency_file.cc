#include "dependency_file.h"

#include <cerrno>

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
    : file_(name), output_file_(output_file) {
  add_data_file(auto_file);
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
  return file_.write(*rules);
}
