#ifndef NIMBREL_DECLARED_LIST_H
#define NIMBREL_DECLARED_LIST_H

// The inputs that a build system declared for the run, one name a line: a
// data file that isn't among them is refused, as a sandbox would, and the
// ones the run didn't read can be told back.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "system.h"

class DeclaredList {
 public:
  DeclaredList() = default;
  // The lookup holds views of the lines.
  DeclaredList(const DeclaredList&) = delete;
  DeclaredList& operator=(const DeclaredList&) = delete;

  /// Reads the list `name`: one name a line, each line ended by a line feed
  /// or by a carriage return and a line feed; an empty last line is none.
  /// The error number when it can't be opened or read.
  int read(const char* name);
  /// The list's lines as `text` holds them, as read does.
  void take_lines(const std::string& text);
  /// The identity of the list's file, when the system told it.
  const std::optional<FileIdentity>& identity() const { return identity_; }
  /// Whether `name` is one of the lines, byte for byte; if it is, counts it
  /// as read.
  bool take(std::string_view name);
  /// Each line that wasn't counted as read, in the list's order, each ended
  /// by a line feed.
  std::string unread_lines() const;

 private:
  std::vector<std::string> lines_;
  // Whether each distinct line was read, by its text in lines_.
  std::unordered_map<std::string_view, bool> read_;
  std::optional<FileIdentity> identity_;
};

#endif
