#include "file_system.h"

#include <sys/stat.h>

std::optional<std::uint64_t> open_file_length(std::FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

bool is_same_open_file(std::FILE* a, std::FILE* b) {
  struct stat status_a, status_b;
  if (fstat(fileno(a), &status_a) != 0 || fstat(fileno(b), &status_b) != 0)
    return false;
  return status_a.st_dev == status_b.st_dev &&
         status_a.st_ino == status_b.st_ino;
}
