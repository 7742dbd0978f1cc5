#include "dependency_file.h"

#include <cerrno>
#include <cstring>

namespace {

/// Whether `c` may stand in a name at all. ninja ends a name at a control
/// character and at each of `"&'*;<>?^`|`, and has no escape for them; make
/// reads `%` as a pattern, `=` as an assignment, `(` as the start of an
/// archive member and `[` as a wildcard, and has no escape that ninja reads
/// back either.
bool may_stand_in_a_name(unsigned char c) {
  return c >= 0x20 && c != 0x7F && std::strchr("\"&'*;<>?^`|%=([", c) == nullptr;
}

/// What make takes `name` for once it has dropped a leading `./`, as it
/// does: the part after any such prefix.
const char* as_make_reads_it(const std::string& name) {
  const char* rest = name.c_str();
  while (rest[0] == '.' && rest[1] == '/' && rest[2] != '\0') {
    rest += 2;
    while (*rest == '/') ++rest;
  }
  return rest;
}

/// Whether make would take `name` for something other than a file, in a
/// way that no form of the name avoids: a leading `~` is the home folder,
/// and a name that begins with `.` and has no folder is either a special
/// target (`.IGNORE`, `.SILENT`, `.PHONY`, `.POSIX`, ...) or may be a
/// suffix rule (`.c`, `.c.o`, or any of the Makefile's own suffixes).
bool make_reads_as_other_than_a_file(const std::string& name) {
  const char* rest = as_make_reads_it(name);
  if (rest[0] == '~') return true;
  return rest[0] == '.' && std::strpbrk(rest, "/\\") == nullptr;
}

}  // namespace

std::optional<std::string> rule_name(const std::string& name) {
  if (name.empty() || make_reads_as_other_than_a_file(name)) return std::nullopt;
  std::string written;
  // make reads these two as directives where they begin the prerequisites;
  // both read `./` away.
  if (name == "define" || name == "undefine") written = "./";
  std::size_t backslashes = 0;
  for (char c : name) {
    if (!may_stand_in_a_name(static_cast<unsigned char>(c))) return std::nullopt;
    if (c == ' ') {
      // A run of backslashes before a blank is doubled, so that it stays
      // itself and the escape still escapes; make and ninja agree on that.
      written.append(backslashes, '\\');
      written += '\\';
    } else if (c == '#' || c == ':' || c == '$') {
      // Before these, make and ninja read a run of backslashes in
      // different ways.
      if (backslashes > 0) return std::nullopt;
      written += c == '$' ? '$' : '\\';
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
    written += c;
  }
  // make drops a blank at the end of a line, ninja takes a colon at the end
  // of a name for the rule's, and a backslash there would escape what
  // follows the name.
  char last = name.back();
  if (last == ' ' || last == ':' || last == '\\') return std::nullopt;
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

DependencyFile::DependencyFile(const char* name, const char* auto_file,
                               const char* output_file, WrittenFiles& files)
    : StagedFile(name, files), output_file_(output_file), prerequisites_{auto_file},
      named_{auto_file} {}

void DependencyFile::add_data_file(const char* name) {
  if (named_.insert(name).second) prerequisites_.push_back(name);
}

int DependencyFile::write() {
  std::optional<std::string> rules =
      dependency_rules(output_file_, prerequisites_);
  if (!rules) return EINVAL;
  return StagedFile::write(*rules);
}
