/*
 * Reads a list of names, one a line, and marks those that are taken. The lines keep the list's
 * order, while a lookup keyed by views of them holds one mark per distinct name. The list is read
 * first, then names are taken, and what is left unmarked is written out last.
 */
#include "declared_list.h"

int DeclaredList::read(const char* name) {
  Result<int> opened = open_for_reading(name);
  if (opened.error != 0) return opened.error;
  int descriptor = opened.value;
  Result<FileFacts> facts = file_facts(descriptor);
  // Failing to get the facts doesn't fail the read: identity_ keeps what it had.
  if (facts.error == 0) identity_ = facts.value.identity;
  std::string text;
  unsigned char buffer[64 * 1024];
  for (;;) {
    Result<std::size_t> count = read_some(descriptor, buffer, sizeof buffer);
    if (count.error != 0) {
      close_file(descriptor);
      return count.error;
    }
    if (count.value == 0) break;
    // Gathered whole before it is split, as a line may straddle two reads.
    text.append(reinterpret_cast<const char*>(buffer), count.value);
  }
  close_file(descriptor);
  take_lines(text);
  return 0;
}

void DeclaredList::take_lines(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t line_end = end;
    // Only a CR before a newline goes: "a\r\nb\r" gives "a" and "b\r".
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
    // A name listed twice shares one mark, so its lines are both written or both left out.
    if (read_.at(line)) continue;
    text += line;
    text += '\n';
  }
  return text;
}
