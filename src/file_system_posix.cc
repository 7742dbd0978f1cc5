/*
 * Does the tool's file work through POSIX calls. A file is known by its device and inode numbers,
 * which open_file_facts reports and cut_to_empty compares on the descriptor it truncates, so that
 * the file checked is the file cut. Failures come back as false, null or an empty optional.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "file_system.h"

std::optional<OpenFileFacts> open_file_facts(std::FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0) return std::nullopt;
  return OpenFileFacts{static_cast<std::uint64_t>(status.st_size),
                       S_ISREG(status.st_mode),
                       {static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)}};
}

bool cut_to_empty(const char* name, const FileIdentity& identity) {
  // Not blocking: the name may lead to a pipe by now.
  int descriptor = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor == -1) return false;
  struct stat status;
  // The order matters: ftruncate is reached only once the descriptor has proved to be the regular
  // file of `identity`.
  bool cut = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
             FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino)} ==
                 identity &&
             ftruncate(descriptor, 0) == 0;
  close(descriptor);
  return cut;
}

void let_writes_fail_past_file_size_limit() {
  // Can't fail: the signal is a valid one that may be ignored.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool open_closed_standard_streams() {
  // open() takes the lowest free descriptor: going up from 0, that is the
  // closed one.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // Only EBADF means closed. With 0 and 2 closed, the first turn fills 0, the second skips 1 and
    // the third fills 2.
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened != descriptor) return false;
  }
  return true;
}

std::FILE* create_new_file(const char* name) {
  int descriptor = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (descriptor == -1) return nullptr;
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    // close and unlink may change errno, so the reason fdopen failed is kept across them.
    int error_number = errno;
    close(descriptor);
    unlink(name);
    errno = error_number;
  }
  return file;
}

bool replace_file(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

unsigned long process_number() { return static_cast<unsigned long>(getpid()); }
