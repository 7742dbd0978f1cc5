// Reads a file to its end in the scan's pieces and reads each byte once as
// it arrives, with the fastest vector loads: the least any scan of a long
// text without a directive must do.
//
// usage: touch_floor FILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "read_in_pieces.h"
#include "touch_every_byte.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: touch_floor FILE\n", stderr);
    return 2;
  }
  int file = open(argv[1], O_RDONLY);
  if (file < 0) return 1;
  std::uint64_t folded = 0;
  auto touch = [&](const unsigned char* bytes, std::size_t count) {
    folded |= touch_every_byte(bytes, count);
  };
  bool read = read_in_pieces(file, AlignedReadBuffer(kWindow), touch);
  // The folded bytes decide the status, so that no compiler drops the loads.
  return read && close(file) == 0 && folded != 1 ? 0 : 1;
}
