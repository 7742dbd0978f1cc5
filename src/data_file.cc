/*
 * Opens data files as binary streams and wraps them in objects that own and close them. The output
 * stream is borrowed, for comparison alone.
 */
#include "data_file.h"

#include "file_system.h"

namespace {

class DiskDataFile : public DataFile {
 public:
  DiskDataFile(std::FILE* file, std::FILE* output_file)
      : file_(file), output_file_(output_file) {}
  // Copying is deleted so that two objects can't close one stream.
  ~DiskDataFile() override { std::fclose(file_); }
  DiskDataFile(const DiskDataFile&) = delete;
  DiskDataFile& operator=(const DiskDataFile&) = delete;

  std::optional<std::uint64_t> length() override {
    return open_file_length(file_);
  }
  bool is_output_file() override {
    return is_same_open_file(file_, output_file_);
  }
  bool read_exactly(unsigned char* destination, std::size_t count) override {
    // With elements of one byte the result counts bytes, so a file ending early gives false.
    return std::fread(destination, 1, count, file_) == count;
  }

 private:
  std::FILE* file_;
  std::FILE* output_file_;
};

}  // namespace

std::unique_ptr<DataFile> DiskDataFiles::open(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  return std::make_unique<DiskDataFile>(file, output_file_);
}
