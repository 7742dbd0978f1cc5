#include "disk.h"

#include <cerrno>

FileTextSource::FileTextSource(std::FILE* file) : file_(file) {
  // The scan's window is the only buffer the text needs.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

std::size_t FileTextSource::read(unsigned char* destination,
                                 std::size_t capacity) {
  std::size_t count = std::fread(destination, 1, capacity, file_);
  if (count == 0 && std::ferror(file_)) {
    failed_ = true;
    error_number_ = errno;
  }
  return count;
}

namespace {

class DiskDataFile : public DataFile {
 public:
  DiskDataFile(std::FILE* file, const std::optional<FileIdentity>& output)
      : file_(file), facts_(open_file_facts(file)), output_(output) {}
  ~DiskDataFile() override { std::fclose(file_); }
  DiskDataFile(const DiskDataFile&) = delete;
  DiskDataFile& operator=(const DiskDataFile&) = delete;

  std::optional<std::uint64_t> length() override {
    if (!facts_ || facts_->is_directory) return std::nullopt;
    return facts_->length;
  }
  bool is_output_file() override {
    return facts_ && output_ && facts_->identity == *output_;
  }
  bool read_exactly(unsigned char* destination, std::size_t count) override {
    return std::fread(destination, 1, count, file_) == count;
  }

 private:
  std::FILE* file_;
  std::optional<OpenFileFacts> facts_;
  const std::optional<FileIdentity>& output_;
};

}  // namespace

DiskDataFiles::DiskDataFiles(std::FILE* output_file) {
  if (std::optional<OpenFileFacts> facts = open_file_facts(output_file))
    output_identity_ = facts->identity;
}

std::unique_ptr<DataFile> DiskDataFiles::open(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  // Each file is read once, whole, straight into the image.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::make_unique<DiskDataFile>(file, output_identity_);
}
