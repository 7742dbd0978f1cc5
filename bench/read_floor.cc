// Reads a file to its end in the scan's pieces, and does nothing else: the
// floor of a run over a long text without a directive.
//
// usage: read_floor FILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: read_floor FILE\n", stderr);
    return 2;
  }
  int file = open(argv[1], O_RDONLY);
  if (file < 0) return 1;
  constexpr std::size_t kWindow = 128 * 1024;
  std::unique_ptr<unsigned char[]> window(new unsigned char[kWindow]);
  std::size_t kept = 0;
  ssize_t count;
  while ((count = read(file, window.get() + kept, kWindow - kept)) > 0)
    kept = 11;
  return count == 0 && close(file) == 0 ? 0 : 1;
}
