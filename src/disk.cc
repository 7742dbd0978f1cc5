#include "disk.h"

#include <cerrno>
#include <optional>

FileTextSource::FileTextSource(std::FILE* file) : file_(file) {
  // The scan's window is the only buffer the text needs.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

std::size_t FileTextSource::read(unsigned char* destination,
                                 std::size_t capacity) {
  // A read that met the end may have returned bytes all the same; a
  // terminal would give more after it, but the text has ended there.
  if (std::feof(file_) || std::ferror(file_)) return 0;
  std::size_t count = std::fread(destination, 1, capacity, file_);
  if (std::ferror(file_)) fail(errno);
  return count;
}

namespace {

class DiskDataFile : public DataFile {
 public:
  DiskDataFile(std::FILE* file, const FileIdentity& output_file)
      : file_(file), facts_(open_file_facts(file)), output_file_(output_file) {}
  ~DiskDataFile() override { std::fclose(file_); }
  DiskDataFile(const DiskDataFile&) = delete;
  DiskDataFile& operator=(const DiskDataFile&) = delete;

  std::optional<std::uint64_t> length() override {
    if (!facts_) return std::nullopt;
    return facts_->length;
  }
  bool is_output_file() override {
    return facts_ && facts_->identity == output_file_;
  }
  bool is_regular_file() override { return facts_ && facts_->is_regular_file; }
  bool read_exactly(unsigned char* destination, std::size_t count) override {
    return std::fread(destination, 1, count, file_) == count;
  }

 private:
  std::FILE* file_;
  std::optional<OpenFileFacts> facts_;
  FileIdentity output_file_;
};

}  // namespace

std::unique_ptr<DataFile> DiskDataFileOpener::open(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  // Each file is read once, whole, straight into the image.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::make_unique<DiskDataFile>(file, output_file_);
}
