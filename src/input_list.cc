/*
 * Drains the load directives into a list of distinct paths and prints it in one go. A refusal
 * stops at once and leaves the later directives in the queue.
 */
#include "input_list.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "data_folder.h"
#include "error_report.h"

namespace {

bool stands_on_a_line(const char* name) {
  // The first test is needed because strpbrk finds nothing in an empty name.
  return name[0] != '\0' && std::strpbrk(name, "\n\r") == nullptr;
}

}  // namespace

bool list_inputs(DirectiveQueue& directives, const char* data_folder,
                 std::FILE* out, std::FILE* err) {
  DataFolder folder(data_folder);
  // Nothing is written until every name is known to stand on its line.
  std::string lines;
  std::unordered_set<std::string> listed;
  LoadDirective directive;
  while (!directives.empty()) {
    directives.pop(directive);
    const char* path = folder.path_of(directive.name);
    if (!stands_on_a_line(path)) {
      report_text(err, "Error! Data file name can't be listed!\n-->");
      report_name(err, directive.name);
      report_text(err, "<--\n");
      return false;
    }
    // The set only detects repeats; `lines` keeps the order.
    if (!listed.insert(path).second) continue;
    lines += path;
    lines += '\n';
  }
  std::fwrite(lines.data(), 1, lines.size(), out);
  return true;
}
