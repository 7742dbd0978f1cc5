#include "declared_list.h"

#include <cerrno>

bool DeclaredList::read(const char* name) {
  int descriptor = open_for_reading(name);
  if (descriptor == -1) return false;
  std::optional<FileFacts> facts = file_facts(descriptor);
  if (facts) identity_ = facts->identity;
  std::string text;
  unsigned char buffer[64 * 1024];
  for (;;) {
    std::ptrdiff_t count = read_some(descriptor, buffer, sizeof buffer);
    if (count < 0) {
      int error_number = errno;
      close_file(descriptor);
      errno = error_number;
      return false;
    }
    if (count == 0) break;
    text.append(reinterpret_cast<const char*>(buffer),
                static_cast<std::size_t>(count));
  }
  close_file(descriptor);
  take_lines(text);
  return true;
}

void DeclaredList::take_lines(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t line_end = end;
    if (end < text.size() && line_end > start && text[line_end - 1] == '\r')
      --line_end;
    lines_.push_back(text.substr(start, line_end - start));
    start = end + 1;
  }
  // The views point into lines_, which no longer grows.
  for (const std::string& line : lines_) read_.emplace(line, false);
}

bool DeclaredList::take(std::string_view name) {
  auto found = read_.find(name);
  if (found == read_.end()) return false;
  found->second = true;
  return true;
}

std::string DeclaredList::unread_lines() const {
  std::string text;
  for (const std::string& line : lines_) {
    if (read_.at(line)) continue;
    text += line;
    text += '\n';
  }
  return text;
}
