// Reads a file to its end in the scan's pieces and reads each byte once as
// it arrives, with the widest vector loads: the least any scan of a long
// text without a directive must do.
//
// usage: touch_floor FILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "touch_every_byte.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: touch_floor FILE\n", stderr);
    return 2;
  }
  int file = open(argv[1], O_RDONLY);
  if (file < 0) return 1;
  constexpr std::size_t kWindow = 128 * 1024;
  std::unique_ptr<unsigned char[]> window(new unsigned char[kWindow]);
  std::size_t kept = 0;
  std::uint64_t folded = 0;
  ssize_t count;
  while ((count = read(file, window.get() + kept, kWindow - kept)) > 0) {
    folded |= touch_every_byte(window.get() + kept,
                               static_cast<std::size_t>(count));
    kept = 11;
  }
  // The folded bytes decide the status, so that no compiler drops the loads.
  return count == 0 && close(file) == 0 && folded != 1 ? 0 : 1;
}
