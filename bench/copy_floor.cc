// The system work of copying files into one, and nothing else: creates the
// output file, then opens, measures, reads, writes and closes each file in
// turn. nimbrel's W1 is held against it.
//
// usage: copy_floor OUTPUT_FILE FILE...

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: copy_floor OUTPUT_FILE FILE...\n", stderr);
    return 2;
  }
  int output = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (output < 0) return 1;
  constexpr std::size_t kBuffer = 128 * 1024;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBuffer]);
  for (int i = 2; i < argc; ++i) {
    int file = open(argv[i], O_RDONLY);
    if (file < 0) return 1;
    struct stat status;
    if (fstat(file, &status) != 0) return 1;
    auto length = static_cast<std::size_t>(status.st_size);
    if (length > kBuffer ||
        read(file, buffer.get(), length) != static_cast<ssize_t>(length) ||
        write(output, buffer.get(), length) != static_cast<ssize_t>(length))
      return 1;
    close(file);
  }
  return close(output) == 0 ? 0 : 1;
}
