#include "load.h"

#include <algorithm>
#include <cerrno>

#include "data_folder.h"
#include "error_report.h"

namespace {

// The progress lines are written piece by piece rather than through printf:
// a name is printed whole whatever its length, and a run of many directives
// doesn't pay for parsing a format each time.

/// Writes `value` in lower-case hexadecimal digits, at least `width` of
/// them, at `text`; returns the end of the digits.
char* put_hex(char* text, std::uint64_t value, int width) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (; width > count; --width) *text++ = '0';
  while (count > 0) *text++ = digits[--count];
  return text;
}

/// Prints the rest of a data file's Processing line, once its length is
/// known.
void print_address_line(std::uint32_t address, std::uint64_t length,
                        std::FILE* out) {
  static const char address_label[] = "  Address: 0x";
  static const char length_label[] = " Len:0x";
  char line[sizeof address_label + sizeof length_label + 8 + 16];
  char* end = std::copy(address_label, address_label + sizeof address_label - 1,
                        line);
  end = put_hex(end, address, 8);
  end = std::copy(length_label, length_label + sizeof length_label - 1, end);
  end = put_hex(end, length, 1);
  *end++ = '\n';
  std::fwrite(line, 1, static_cast<std::size_t>(end - line), out);
}

/// Ends the line of a directive whose file can't be loaded, once the reason
/// is on the standard error: the name on `out`.
void print_refused_name(const LoadDirective& directive, std::FILE* out) {
  std::fputs("-->", out);
  print_name(directive.name, out);
  std::fputs("<--\n", out);
}

/// Tells on `err` how far a load that ends at `end` passes `limit`.
void print_limit_passed(const LoadDirective& directive, std::uint32_t end,
                        std::uint32_t limit, std::FILE* err) {
  std::fputs("Limit: ", err);
  print_name(directive.name, err);
  std::fprintf(err, " ends at %08x, 0x%x bytes past %08x\n",
               static_cast<unsigned>(end), static_cast<unsigned>(end - limit),
               static_cast<unsigned>(limit));
}

/// Closes the open data file when the load ends, however it ends.
class Opened {
 public:
  explicit Opened(DataFiles& data_files) : data_files_(data_files) {}
  ~Opened() { data_files_.close(); }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

 private:
  DataFiles& data_files_;
};

/// Reads the open data file into `destination`, the image's room for it,
/// and has `tracking`, when given, record it. False when the run must end,
/// with the reason printed.
bool read_into_image(const LoadDirective& directive, const FileFacts& facts,
                     unsigned char* destination, DataFiles& data_files,
                     LoadTracking* tracking, std::FILE* out, std::FILE* err) {
  auto read = [&data_files](unsigned char* to, std::size_t count) {
    return data_files.read_exactly(to, count);
  };
  // Only a regular file's length is its content's.
  LoadTracking::Outcome outcome = LoadTracking::Outcome::read_failed;
  if (facts.is_regular_file && tracking != nullptr) {
    outcome = tracking->load(directive.name, directive.address,
                             RamImage::offset_of(directive.address),
                             destination,
                             static_cast<std::uint32_t>(facts.length), read, err);
  } else if (facts.is_regular_file &&
             read(destination, static_cast<std::size_t>(facts.length))) {
    outcome = LoadTracking::Outcome::loaded;
  }
  if (outcome == LoadTracking::Outcome::read_failed) {
    std::fputs("Error! Can't read data file!\n", err);
    print_refused_name(directive, out);
  }
  return outcome == LoadTracking::Outcome::loaded;
}

/// Loads one directive's data file, opened as `path`; its identity, or
/// nothing when the run must end.
std::optional<FileIdentity> load(const LoadDirective& directive,
                                 const char* path, DataFiles& data_files,
                                 RamImage& image,
                                 const FileIdentity& output_file,
                                 const LoadOptions& options, std::FILE* out,
                                 std::FILE* err) {
  std::fputs("Processing: ", out);
  print_name(directive.name, out);
  std::fputc(' ', out);
  if (!data_files.open(path)) {
    report_error(err, "Error! Can't open data file!\n", errno);
    print_refused_name(directive, out);
    return std::nullopt;
  }
  Opened opened(data_files);
  std::optional<FileFacts> facts = data_files.facts();
  if (!facts) {
    std::fputs("Error! Can't read data file!\n", err);
    print_refused_name(directive, out);
    return std::nullopt;
  }
  print_address_line(directive.address, facts->length, out);
  if (facts->identity == output_file) {
    std::fputs("Error! Data file is the output file!\n", err);
    print_refused_name(directive, out);
    return std::nullopt;
  }
  unsigned char* destination = image.reserve_load(directive.address, facts->length);
  if (destination == nullptr) {
    std::fputs("Error! Data file doesn't fit in RAM!\n", err);
    print_refused_name(directive, out);
    return std::nullopt;
  }
  // The load fits in the image, so its end does too.
  std::uint32_t start = RamImage::offset_of(directive.address);
  auto end = static_cast<std::uint32_t>(start + facts->length);
  if (options.limit && end > *options.limit) {
    print_limit_passed(directive, end, *options.limit, err);
    std::fputs("Error! Data file passes the limit!\n", err);
    print_refused_name(directive, out);
    return std::nullopt;
  }
  if (!read_into_image(directive, *facts, destination, data_files,
                       options.tracking, out, err))
    return std::nullopt;
  if (options.written) options.written->mark(start, end);
  return facts->identity;
}

}  // namespace

bool DiskDataFiles::open(const char* name) {
  descriptor_ = open_data_file(name);
  return descriptor_ != -1;
}

std::optional<FileFacts> DiskDataFiles::facts() {
  return file_facts(descriptor_);
}

bool DiskDataFiles::read_exactly(unsigned char* destination,
                                 std::size_t count) {
  while (count > 0) {
    std::ptrdiff_t got = read_some(descriptor_, destination, count);
    if (got <= 0) return false;
    destination += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

void DiskDataFiles::close() {
  close_file(descriptor_);
  descriptor_ = -1;
}

bool load_directives(DirectiveQueue& directives, DataFiles& data_files,
                     RamImage& image, const FileIdentity& output_file,
                     std::FILE* out, std::FILE* err,
                     const LoadOptions& options) {
  DataFolder data_folder(options.data_folder);
  // One directive's memory serves them all: its name keeps its room.
  LoadDirective directive;
  while (!directives.empty()) {
    directives.pop(directive);
    const char* path = data_folder.path_of(directive.name);
    std::optional<FileIdentity> identity =
        load(directive, path, data_files, image, output_file, options, out,
             err);
    if (!identity) return false;
    if (options.loaded) options.loaded(path, *identity);
  }
  return true;
}
