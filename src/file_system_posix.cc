#include "file_system.h"

#include <sys/stat.h>

std::optional<OpenFileFacts> open_file_facts(std::FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0) return std::nullopt;
  return OpenFileFacts{static_cast<std::uint64_t>(status.st_size),
                       S_ISDIR(status.st_mode),
                       {static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)}};
}
