// Reads a file to its end in the scan's pieces, and does nothing else: the
// floor of a run over a long text without a directive.
//
// usage: read_floor FILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "read_in_pieces.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: read_floor FILE\n", stderr);
    return 2;
  }
  int file = open(argv[1], O_RDONLY);
  if (file < 0) return 1;
  bool read = read_in_pieces(file, AlignedReadBuffer(kWindow), [](const unsigned char*, std::size_t) {});
  return read && close(file) == 0 ? 0 : 1;
}
