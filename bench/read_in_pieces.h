#ifndef NIMBREL_BENCH_READ_IN_PIECES_H
#define NIMBREL_BENCH_READ_IN_PIECES_H

#include <unistd.h>

#include <cstddef>
#include <memory>

/// The scan's window, uninitialised as the tool's is.
constexpr std::size_t kWindow = 128 * 1024;
inline std::unique_ptr<unsigned char[]> new_window() {
  return std::unique_ptr<unsigned char[]>(new unsigned char[kWindow]);
}

/// Reads `file` to its end as the scan reads a text, into `window`: each
/// read after the first lands behind the 11 bytes the window keeps in case
/// they begin a keyword. Gives each piece read to `look`; false when a read
/// fails.
template <typename Look>
bool read_in_pieces(int file, unsigned char* window, Look look) {
  std::size_t kept = 0;
  ssize_t count;
  while ((count = read(file, window + kept, kWindow - kept)) > 0) {
    look(window + kept, static_cast<std::size_t>(count));
    kept = 11;
  }
  return count == 0;
}

#endif
