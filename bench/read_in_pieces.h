#ifndef NIMBREL_BENCH_READ_IN_PIECES_H
#define NIMBREL_BENCH_READ_IN_PIECES_H

#include <unistd.h>

#include <cstddef>

#include "aligned_read_buffer.h"

/// The scan's window, in the tool's own buffer.
constexpr std::size_t kWindow = kReadPiece;

/// Reads `file` to its end as the scan reads a text, into `window`: each
/// read lands at the window's aligned place, from an aligned offset of the
/// file, as the tool's do. Gives each piece read to `look`; false when a
/// read fails.
template <typename Look>
bool read_in_pieces(int file, const AlignedReadBuffer& window, Look look) {
  unsigned char* area = window.area();
  ssize_t count;
  while ((count = read(file, area, kWindow)) > 0)
    look(area, static_cast<std::size_t>(count));
  return count == 0;
}

#endif
