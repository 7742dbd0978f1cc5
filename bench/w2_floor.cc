// The system work a W2 run can't do without, and nothing else: reads the
// auto file to its end in the scan's pieces, into the same places, then opens, measures, reads and
// closes the data file once per directive, through the same stdio calls as
// the tool. nimbrel's W2 time is held against this one's.
//
// usage: w2_floor AUTO_FILE DATA_FILE COUNT

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: w2_floor AUTO_FILE DATA_FILE COUNT\n", stderr);
    return 2;
  }
  std::vector<unsigned char> window(128 * 1024);
  std::FILE* auto_file = std::fopen(argv[1], "rb");
  if (auto_file == nullptr) return 1;
  std::setvbuf(auto_file, nullptr, _IONBF, 0);
  // Like the scan, each read after the first lands behind the 11 bytes the
  // window keeps, in case they begin a keyword.
  std::size_t kept = 0;
  while (std::fread(window.data() + kept, 1, window.size() - kept,
                    auto_file) > 0) {
    kept = 11;
  }
  std::fclose(auto_file);

  for (long count = std::atol(argv[3]); count > 0; --count) {
    std::FILE* data_file = std::fopen(argv[2], "rb");
    if (data_file == nullptr) return 1;
    std::setvbuf(data_file, nullptr, _IONBF, 0);
    struct stat status;
    if (fstat(fileno(data_file), &status) != 0) return 1;
    auto length = static_cast<std::size_t>(status.st_size);
    if (length > window.size() ||
        std::fread(window.data(), 1, length, data_file) != length)
      return 1;
    std::fclose(data_file);
  }
  return 0;
}
