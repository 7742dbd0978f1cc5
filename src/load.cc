#include "load.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data_folder.h"
#include "declared_list.h"
#include "error_report.h"
#include "side_files.h"

namespace {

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
///
/// A quiet line (--quiet) shows nothing for a load that succeeds: it is
/// written only when the load fails, as it would stand by then without the
/// option.
class ProgressLine {
 public:
  ProgressLine(const LoadDirective& directive, std::FILE* out, bool quiet)
      : directive_(directive), out_(out), quiet_(quiet) {
    if (!quiet) begin();
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// Ends the line with the data file's address and length.
  void end_with_address(std::uint32_t address, std::uint64_t length) {
    if (quiet_) {
      address_ = address;
      length_ = length;
      return;
    }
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
  /// (on a terminal, the start waits in the stream for the line's end). A
  /// quiet line shows what it holds first.
  void put_held_start() {
    show_quiet();
    if (held_end_ == nullptr) return;
    std::fwrite(text_, 1, static_cast<std::size_t>(take_held() - text_), out_);
  }

  /// Ends the line with the name of the directive whose file can't be
  /// loaded, once the reason is on the standard error; after the address,
  /// on a line of its own.
  void end_refused() {
    show_quiet();
    if (held_end_ != nullptr) {
      char* end = put(put(put(take_held(), "-->"), directive_.name), "<--\n");
      std::fwrite(text_, 1, static_cast<std::size_t>(end - text_), out_);
      return;
    }
    std::fputs("-->", out_);
    print_name(directive_.name, out_);
    std::fputs("<--\n", out_);
  }

  /// Writes what a quiet line holds, as the line would stand by now without
  /// the option, for a load that fails: the line is no longer quiet.
  void show_quiet() {
    if (!quiet_) return;
    quiet_ = false;
    begin();
    if (length_) end_with_address(address_, *length_);
  }

 private:
  static constexpr char kProcessing[] = "Processing: ";
  // Room for the held start, the address and length, or the name again.
  static constexpr std::size_t kHeldName = 200;
  static constexpr std::size_t kRoom = 2 * kHeldName + 64;

  /// Starts the line: "Processing: NAME ", held or written.
  void begin() {
    const std::string& name = directive_.name;
    if (name.size() <= kHeldName &&
        std::memchr(name.data(), '\n', name.size()) == nullptr) {
      held_end_ = put(put(put(text_, kProcessing), name), " ");
    } else {
      std::fputs(kProcessing, out_);
      print_name(name, out_);
      std::fputc(' ', out_);
    }
  }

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
  bool quiet_;
  // What a quiet line has been ended with, once the length is known.
  std::uint32_t address_ = 0;
  std::optional<std::uint64_t> length_;
};

/// Why a data file is refused, with what its message needs.
struct Refusal {
  enum class Reason {
    not_declared,
    cant_open,
    cant_read,
    output_file,
    doesnt_fit,
    passes_limit,
    overlaps,
  };
  Reason reason;
  /// The system's error number, when the file can't be opened.
  int error_number = 0;
  /// The image offset where the load would end, when it passes the limit.
  std::uint32_t end = 0;
};

constexpr std::uint32_t kPieceSize = 64 * 1024;

/// Closes the open data file when the load ends, however it ends.
class ClosesDataFile {
 public:
  explicit ClosesDataFile(DataFiles& data_files) : data_files_(data_files) {}
  ~ClosesDataFile() { data_files_.close(); }
  ClosesDataFile(const ClosesDataFile&) = delete;
  ClosesDataFile& operator=(const ClosesDataFile&) = delete;

 private:
  DataFiles& data_files_;
};

/// The steps of one directive's load, over a loader's files, image and
/// options, reporting on `err`. Of this file alone, so that the compiler
/// may build the steps into the loop over the directives.
class LoadSteps {
 public:
  LoadSteps(DataFiles& data_files, RamImage& image, const LoadOptions& options,
            unsigned char* piece, std::FILE* err)
      : data_files_(data_files), image_(image), options_(options),
        piece_(piece), err_(err) {}

  /// Loads one directive's data file, opened as `path`, and ends `line`
  /// with its address once its length is known; a data file that is the
  /// file of `output_file` is refused. Nothing, or why the file is
  /// refused, which print_refusal prints.
  std::optional<Refusal> load(const LoadDirective& directive, const char* path,
                              const FileIdentity& output_file,
                              ProgressLine& line);

  /// Prints why the data file of `directive`, opened as `path`, is
  /// refused, and ends its `line`.
  void print_refusal(const Refusal& refusal, const LoadDirective& directive,
                     const char* path, ProgressLine& line) const;

 private:
  /// Reads the open data file into the image's room for it at
  /// `destination`, the image offsets [start, end), a piece at a time that
  /// the tracking is shown first, for it to hold against the bytes they
  /// replace. False when a read fails.
  bool read_in_pieces(unsigned char* destination, std::uint32_t start,
                      std::uint32_t end);

  DataFiles& data_files_;
  RamImage& image_;
  const LoadOptions& options_;
  // Where the pieces arrive, when the tracking compares bytes; else nullptr.
  unsigned char* piece_;
  std::FILE* err_;
};

std::optional<Refusal> LoadSteps::load(const LoadDirective& directive,
                                       const char* path,
                                       const FileIdentity& output_file,
                                       ProgressLine& line) {
  if (options_.declared != nullptr && !options_.declared->take(path))
    return Refusal{Refusal::Reason::not_declared};
  if (int error_number = data_files_.open(path))
    return Refusal{Refusal::Reason::cant_open, error_number};
  ClosesDataFile closes(data_files_);
  std::optional<FileFacts> facts = data_files_.facts();
  if (!facts) return Refusal{Refusal::Reason::cant_read};
  line.end_with_address(directive.address, facts->length);
  if (facts->identity == output_file) return Refusal{Refusal::Reason::output_file};
  unsigned char* destination = image_.reserve_load(directive.address, facts->length);
  if (destination == nullptr) return Refusal{Refusal::Reason::doesnt_fit};
  // The load fits in the image, so its end does too.
  std::uint32_t start = RamImage::offset_of(directive.address);
  auto end = static_cast<std::uint32_t>(start + facts->length);
  if (options_.limit && end > *options_.limit)
    return Refusal{Refusal::Reason::passes_limit, 0, end};
  // Only a regular file's length is its content's.
  if (!facts->is_regular_file) return Refusal{Refusal::Reason::cant_read};
  LoadTracking* tracking = options_.tracking;
  if (tracking != nullptr)
    tracking->begin_load(directive.name, directive.address, start, end);
  bool read = piece_ == nullptr
                  ? data_files_.read_exactly(destination, end - start)
                  : read_in_pieces(destination, start, end);
  if (!read) return Refusal{Refusal::Reason::cant_read};
  if (tracking != nullptr && tracking->end_load(err_))
    return Refusal{Refusal::Reason::overlaps};
  if (options_.loaded != nullptr) options_.loaded->mark(start, end);
  if (options_.side_files != nullptr)
    options_.side_files->add_data_file(path, facts->identity);
  return std::nullopt;
}

bool LoadSteps::read_in_pieces(unsigned char* destination, std::uint32_t start,
                               std::uint32_t end) {
  for (std::uint32_t at = start; at < end;) {
    std::uint32_t count = std::min(kPieceSize, end - at);
    if (!data_files_.read_exactly(piece_, count)) return false;
    options_.tracking->about_to_write(at, piece_, count, destination, err_);
    std::memcpy(destination, piece_, count);
    destination += count;
    at += count;
  }
  return true;
}

void LoadSteps::print_refusal(const Refusal& refusal,
                              const LoadDirective& directive, const char* path,
                              ProgressLine& line) const {
  std::FILE* err = err_;
  if (refusal.reason == Refusal::Reason::overlaps) {
    // The overlaps are on the standard error already, and the line ended,
    // unless it is quiet: it then stands whole after them.
    report_text(err, "Data files overlap!\n");
    line.show_quiet();
    return;
  }
  // A line whose file didn't open shows its start before the reason, and
  // a quiet line shows what it holds.
  line.put_held_start();
  switch (refusal.reason) {
    case Refusal::Reason::not_declared:
      report_text(err, "Error! Data file is not declared!\n");
      break;
    case Refusal::Reason::cant_open:
      report_error(err, "Error! Can't open data file!\n", refusal.error_number);
      break;
    case Refusal::Reason::cant_read:
      report_text(err, "Error! Can't read data file!\n");
      break;
    case Refusal::Reason::output_file:
      report_text(err, "Error! Data file is the output file!\n");
      break;
    case Refusal::Reason::doesnt_fit:
      report_text(err, "Error! Data file doesn't fit in RAM!\n");
      break;
    case Refusal::Reason::passes_limit:
      report_text(err, "Limit: ");
      report_name(err, directive.name);
      report_format(err, " ends at %08x, 0x%x bytes past %08x\n",
                    static_cast<unsigned>(refusal.end),
                    static_cast<unsigned>(refusal.end - *options_.limit),
                    static_cast<unsigned>(*options_.limit));
      report_text(err, "Error! Data file passes the limit!\n");
      break;
    case Refusal::Reason::overlaps:
      break;
  }
  bool unreadable = refusal.reason == Refusal::Reason::cant_open ||
                    refusal.reason == Refusal::Reason::cant_read;
  if (unreadable && options_.data_folder != nullptr) {
    report_text(err, "Looked for: ");
    report_name(err, path);
    report_text(err, "\n");
  }
  line.end_refused();
}

}  // namespace

Loader::Loader(DataFiles& data_files, RamImage& image,
               const LoadOptions& options)
    : data_files_(data_files), image_(image), options_(options) {
  // Left uninitialised: each piece is read in before it is looked at.
  if (options.tracking != nullptr && options.tracking->compares_bytes())
    piece_.reset(new unsigned char[kPieceSize]);
}

bool Loader::check_no_data_file_is(const DirectiveQueue& directives,
                                   const FileIdentity& output_file,
                                   std::FILE* out, std::FILE* err) {
  LoadSteps steps(data_files_, image_, options_, piece_.get(), err);
  DataFolder data_folder(options_.data_folder);
  // A name that directives give one after another is asked of the system
  // once.
  std::string asked;
  bool any_asked = false;
  return !directives.find([&](const LoadDirective& directive) {
    const char* path = data_folder.path_of(directive.name);
    if (any_asked && asked == path) return false;
    asked = path;
    any_asked = true;
    if (!(identity_of_name(path) == output_file)) return false;
    ProgressLine line(directive, out, options_.quiet);
    steps.print_refusal(Refusal{Refusal::Reason::output_file}, directive, path,
                        line);
    return true;
  });
}

bool Loader::load_directives(DirectiveQueue& directives,
                             const FileIdentity& output_file, std::FILE* out,
                             std::FILE* err) {
  LoadSteps steps(data_files_, image_, options_, piece_.get(), err);
  DataFolder data_folder(options_.data_folder);
  // One directive's memory serves them all: its name keeps its room.
  LoadDirective directive;
  while (!directives.empty()) {
    directives.pop(directive);
    const char* path = data_folder.path_of(directive.name);
    ProgressLine line(directive, out, options_.quiet);
    if (std::optional<Refusal> refusal =
            steps.load(directive, path, output_file, line)) {
      steps.print_refusal(*refusal, directive, path, line);
      return false;
    }
  }
  return true;
}
