// The system work of a run that loads one data file COUNT times, and
// nothing else: reads the auto file to its end in the scan's pieces, into
// the same places, and reads each of its bytes once as it arrives; opens,
// measures, reads and closes the data file once per directive; writes
// STDOUT_BYTES of progress in the pieces that stdio writes to /dev/null; and
// creates, measures and writes the output file as the tool does, LENGTH
// bytes in one call. nimbrel's W2, small and many-directive runs are held
// against this one's.
//
// usage: run_floor AUTO_FILE DATA_FILE COUNT OUTPUT_FILE LENGTH STDOUT_BYTES

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "read_in_pieces.h"
#include "touch_every_byte.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fputs("usage: run_floor AUTO_FILE DATA_FILE COUNT OUTPUT_FILE LENGTH "
               "STDOUT_BYTES\n", stderr);
    return 2;
  }
  AlignedReadBuffer window(kWindow);
  int auto_file = open(argv[1], O_RDONLY);
  if (auto_file < 0) return 1;
  std::uint64_t folded = 0;
  read_in_pieces(auto_file, window,
                 [&](const unsigned char* bytes, std::size_t count) {
                   folded |= touch_every_byte(bytes, count);
                 });
  close(auto_file);
  // The folded bytes decide the status, so that no compiler drops the loads.
  if (folded == 1) return 1;

  for (long count = std::atol(argv[3]); count > 0; --count) {
    int data_file = open(argv[2], O_RDONLY);
    if (data_file < 0) return 1;
    struct stat status;
    if (fstat(data_file, &status) != 0) return 1;
    auto length = static_cast<std::size_t>(status.st_size);
    if (length > kWindow ||
        read(data_file, window.area(), length) != static_cast<ssize_t>(length))
      return 1;
    close(data_file);
  }

  for (long left = std::atol(argv[6]); left > 0; left -= 4096) {
    if (write(1, window.area(), left < 4096 ? left : 4096) < 0) return 1;
  }

  int output = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (output < 0) return 1;
  struct stat status;
  if (fstat(output, &status) != 0) return 1;
  // One call, from memory already touched, as the tool writes its section.
  std::vector<iovec> pieces;
  for (long left = std::atol(argv[5]); left > 0; left -= kWindow)
    pieces.push_back({window.area(), left < static_cast<long>(kWindow)
                                         ? static_cast<std::size_t>(left)
                                         : kWindow});
  if (!pieces.empty() &&
      writev(output, pieces.data(), static_cast<int>(pieces.size())) < 0)
    return 1;
  return close(output) == 0 ? 0 : 1;
}
