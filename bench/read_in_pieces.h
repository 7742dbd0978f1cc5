#ifndef NIMBREL_BENCH_READ_IN_PIECES_H
#define NIMBREL_BENCH_READ_IN_PIECES_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

/// The scan's window, uninitialised as the tool's is, with room for the
/// bytes that it keeps in front of an aligned place that reads fill.
constexpr std::size_t kWindow = 128 * 1024;
constexpr std::size_t kReadAlignment = 4096;
inline std::unique_ptr<unsigned char[]> new_window() {
  return std::unique_ptr<unsigned char[]>(
      new unsigned char[kWindow + 2 * kReadAlignment]);
}

/// Reads `file` to its end as the scan reads a text, into `window`: each
/// read lands at the window's aligned place, from an aligned offset of the
/// file, as the tool's do. Gives each piece read to `look`; false when a
/// read fails.
template <typename Look>
bool read_in_pieces(int file, unsigned char* window, Look look) {
  auto begin = reinterpret_cast<std::uintptr_t>(window);
  unsigned char* area = window + kReadAlignment +
                        (kReadAlignment - begin % kReadAlignment) % kReadAlignment;
  ssize_t count;
  while ((count = read(file, area, kWindow)) > 0)
    look(area, static_cast<std::size_t>(count));
  return count == 0;
}

#endif
