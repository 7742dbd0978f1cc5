#include "load.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data_folder.h"
#include "declared_list.h"
#include "error_report.h"
#include "side_files.h"

namespace {

/// Why a data file that opened can't be loaded: its facts or its bytes
/// can't be read.
constexpr char kCantReadDataFile[] = "Error! Can't read data file!\n";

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

template <std::size_t size>
char* put(char* text, const char (&literal)[size]) {
  return std::copy(literal, literal + size - 1, text);
}

char* put(char* text, const std::string& bytes) {
  return std::copy(bytes.begin(), bytes.end(), text);
}

/// A directive's line on `out`: "Processing: NAME " and then either its
/// data file's address and length or, once the reason why its file can't
/// be loaded is on the standard error, its name again. The line is held
/// and written in one call once its end is known, rather than through
/// printf, which would parse a format each time. A name too long to hold,
/// or with a line end in it, is written as it comes: on a terminal, where
/// each line shows as it ends, its first lines show before the file is
/// opened.
class ProgressLine {
 public:
  ProgressLine(const LoadDirective& directive, std::FILE* out)
      : directive_(directive), out_(out) {
    const std::string& name = directive.name;
    if (name.size() <= kHeldName &&
        std::memchr(name.data(), '\n', name.size()) == nullptr) {
      held_end_ = put(put(put(text_, kProcessing), name), " ");
    } else {
      std::fputs(kProcessing, out);
      print_name(directive.name, out);
      std::fputc(' ', out);
    }
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// Ends the line with the data file's address and length.
  void end_with_address(std::uint32_t address, std::uint64_t length) {
    char* end = take_held();
    // In two pieces: GCC writes a short text with 8-byte stores, and
    // "  Addres" among the program's bytes reads to lintian as a spelling
    // error, which the Debian package must not have.
    end = put_hex(put(put(end, "  "), "Address: 0x"), address, 8);
    end = put_hex(put(end, " Len:0x"), length, 1);
    *end++ = '\n';
    std::fwrite(text_, 1, static_cast<std::size_t>(end - text_), out_);
  }

  /// Writes the held start, if any, to the stream: a reason on the
  /// standard error then shows after it where the output is no terminal
  /// (on a terminal, the start waits in the stream for the line's end).
  void put_held_start() {
    if (held_end_ == nullptr) return;
    std::fwrite(text_, 1, static_cast<std::size_t>(take_held() - text_), out_);
  }

  /// Ends the line with the name of the directive whose file can't be
  /// loaded, once the reason is on the standard error; after the address,
  /// on a line of its own.
  void end_refused() {
    if (held_end_ != nullptr) {
      char* end = put(put(put(take_held(), "-->"), directive_.name), "<--\n");
      std::fwrite(text_, 1, static_cast<std::size_t>(end - text_), out_);
      return;
    }
    std::fputs("-->", out_);
    print_name(directive_.name, out_);
    std::fputs("<--\n", out_);
  }

 private:
  static constexpr char kProcessing[] = "Processing: ";
  // Room for the held start, the address and length, or the name again.
  static constexpr std::size_t kHeldName = 200;
  static constexpr std::size_t kRoom = 2 * kHeldName + 64;

  /// Where the line goes on in `text_`: behind the held start, which is
  /// let go, or at the beginning.
  char* take_held() {
    char* end = held_end_ != nullptr ? held_end_ : text_;
    held_end_ = nullptr;
    return end;
  }

  const LoadDirective& directive_;
  std::FILE* out_;
  char text_[kRoom];
  // The end of the held start in `text_`, or nullptr once it is written.
  char* held_end_ = nullptr;
};

/// Tells on `err` how far a load that ends at `end` passes `limit`.
void print_limit_passed(const LoadDirective& directive, std::uint32_t end,
                        std::uint32_t limit, std::FILE* err) {
  report_text(err, "Limit: ");
  report_name(err, directive.name);
  report_format(err, " ends at %08x, 0x%x bytes past %08x\n",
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
                     LoadTracking* tracking, ProgressLine& line,
                     std::FILE* err) {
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
    report_text(err, kCantReadDataFile);
    line.end_refused();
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
  ProgressLine line(directive, out);
  if (options.declared != nullptr && !options.declared->take(path)) {
    line.put_held_start();
    report_text(err, "Error! Data file is not declared!\n");
    line.end_refused();
    return std::nullopt;
  }
  if (int error_number = data_files.open(path)) {
    line.put_held_start();
    report_error(err, "Error! Can't open data file!\n", error_number);
    line.end_refused();
    return std::nullopt;
  }
  Opened opened(data_files);
  std::optional<FileFacts> facts = data_files.facts();
  if (!facts) {
    line.put_held_start();
    report_text(err, kCantReadDataFile);
    line.end_refused();
    return std::nullopt;
  }
  line.end_with_address(directive.address, facts->length);
  if (facts->identity == output_file) {
    report_text(err, "Error! Data file is the output file!\n");
    line.end_refused();
    return std::nullopt;
  }
  unsigned char* destination = image.reserve_load(directive.address, facts->length);
  if (destination == nullptr) {
    report_text(err, "Error! Data file doesn't fit in RAM!\n");
    line.end_refused();
    return std::nullopt;
  }
  // The load fits in the image, so its end does too.
  std::uint32_t start = RamImage::offset_of(directive.address);
  auto end = static_cast<std::uint32_t>(start + facts->length);
  if (options.limit && end > *options.limit) {
    print_limit_passed(directive, end, *options.limit, err);
    report_text(err, "Error! Data file passes the limit!\n");
    line.end_refused();
    return std::nullopt;
  }
  if (!read_into_image(directive, *facts, destination, data_files,
                       options.tracking, line, err))
    return std::nullopt;
  if (options.written) options.written->mark(start, end);
  return facts->identity;
}

}  // namespace

int DiskDataFiles::open(const char* name) {
  Result<int> opened = open_data_file(name, facts_);
  descriptor_ = opened.value;
  return opened.error;
}

std::optional<FileFacts> DiskDataFiles::facts() { return facts_; }

bool DiskDataFiles::read_exactly(unsigned char* destination,
                                 std::size_t count) {
  while (count > 0) {
    Result<std::size_t> got = read_some(descriptor_, destination, count);
    if (got.error != 0 || got.value == 0) return false;
    destination += got.value;
    count -= got.value;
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
    if (options.side_files) options.side_files->add_data_file(path, *identity);
  }
  return true;
}
