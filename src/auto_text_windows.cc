#include "disk.h"

// Windows refuses to cut a file that is mapped, but the stream serves as
// it is: the auto file is read.
std::unique_ptr<AutoText> open_auto_text(std::FILE* file) {
  return std::make_unique<FileTextSource>(file);
}
