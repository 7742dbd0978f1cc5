#include "auto_scan.h"

#include <cerrno>
#include <cstring>

#include "error_report.h"
#include "hex_field.h"

namespace {

constexpr char kKeyword[] = "local dload ";
constexpr std::size_t kKeywordLength = sizeof kKeyword - 1;

unsigned char fold_case(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

bool ends_address(unsigned char byte) {
  return byte == '\n' || byte == '\r' || byte == ' ';
}

}  // namespace

bool DirectiveScanner::keyword_at(std::size_t position) const {
  if (length_ - position < kKeywordLength) return false;
  for (std::size_t i = 0; i < kKeywordLength; ++i) {
    if (fold_case(text_[position + i]) != kKeyword[i]) return false;
  }
  return true;
}

std::optional<LoadDirective> DirectiveScanner::next() {
  while (position_ < length_ && !keyword_at(position_)) ++position_;
  if (position_ >= length_) return std::nullopt;

  // A name with no blank behind it runs to the end of the text and leaves
  // the address field empty.
  std::size_t name_start = position_ + kKeywordLength;
  std::size_t name_end = name_start;
  while (name_end < length_ && text_[name_end] != ' ') ++name_end;
  std::size_t field_start = length_;
  if (name_end < length_) {
    text_[name_end] = '\0';
    field_start = name_end + 1;
  }
  std::size_t field_end = field_start;
  while (field_end < length_ && !ends_address(text_[field_end])) ++field_end;

  // The scan goes on inside the directive it has just read: only the NUL
  // keeps a keyword from matching across the name's end.
  position_ = name_start + 1;

  const char* name = reinterpret_cast<const char*>(text_ + name_start);
  const void* nul = std::memchr(name, '\0', name_end - name_start);
  std::size_t printed_length =
      nul ? static_cast<const char*>(nul) - name : name_end - name_start;
  return LoadDirective{
      std::string(name, printed_length),
      hex_field_value(text_ + field_start, field_end - field_start)};
}

namespace {

/// Ends one directive's report with the message for `reason` and the name.
bool refuse(const LoadDirective& directive, const char* reason, std::FILE* out,
            std::FILE* err) {
  std::fputs(reason, err);
  std::fprintf(out, "-->%s<--\n", directive.name.c_str());
  return false;
}

}  // namespace

bool load_directives(unsigned char* text, std::size_t length,
                     DataFileOpener& data_files, RamImage& image,
                     std::FILE* out, std::FILE* err) {
  DirectiveScanner scanner(text, length);
  while (std::optional<LoadDirective> directive = scanner.next()) {
    std::fprintf(out, "Processing: %s ", directive->name.c_str());
    std::unique_ptr<DataFile> file = data_files.open(directive->name.c_str());
    if (!file) {
      report_error(err, "Error! Can't open data file!\n", errno);
      std::fprintf(out, "-->%s<--\n", directive->name.c_str());
      return false;
    }
    std::optional<std::uint64_t> file_length = file->length();
    if (!file_length)
      return refuse(*directive, "Error! Can't read data file!\n", out, err);
    std::fprintf(out, "  Address: 0x%08x Len:0x%llx\n",
                 static_cast<unsigned>(directive->address),
                 static_cast<unsigned long long>(*file_length));
    if (file->is_output_file())
      return refuse(*directive, "Error! Data file is the output file!\n", out,
                    err);
    unsigned char* destination =
        image.reserve_load(directive->address, *file_length);
    if (destination == nullptr)
      return refuse(*directive, "Error! Data file doesn't fit in RAM!\n", out,
                    err);
    if (!file->read_exactly(destination, static_cast<std::size_t>(*file_length)))
      return refuse(*directive, "Error! Can't read data file!\n", out, err);
  }
  return true;
}
