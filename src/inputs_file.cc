/*
 * Collects the distinct names of the files read, in order, and writes them out as one text.
 */
#include "inputs_file.h"

#include <cerrno>
#include <cstring>

InputsFile::InputsFile(const char* name, const char* auto_file,
                       WrittenFiles& files)
    : StagedFile(name, files) {
  add_data_file(auto_file);
}

void InputsFile::add_data_file(const char* name) {
  if (!named_.insert(name).second) return;
  // One bad name is remembered for good, and only the write reports it.
  unlistable_ = unlistable_ || std::strpbrk(name, "\n\r") != nullptr;
  lines_ += name;
  lines_ += '\n';
}

int InputsFile::write() {
  if (unlistable_) return EINVAL;
  return StagedFile::write(lines_);
}
