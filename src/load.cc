#include "load.h"

#include <cerrno>

#include "error_report.h"

namespace {

/// Ends a directive whose file can't be loaded, once the reason is on the
/// standard error: the name on `out`.
bool refuse(const LoadDirective& directive, std::FILE* out) {
  std::fprintf(out, "-->%s<--\n", directive.name.c_str());
  return false;
}

bool load(const LoadDirective& directive, DataFileOpener& data_files,
          RamImage& image, std::FILE* out, std::FILE* err) {
  std::fprintf(out, "Processing: %s ", directive.name.c_str());
  std::unique_ptr<DataFile> file = data_files.open(directive.name.c_str());
  if (!file) {
    report_error(err, "Error! Can't open data file!\n", errno);
    return refuse(directive, out);
  }
  std::optional<std::uint64_t> length = file->length();
  if (!length) {
    std::fputs("Error! Can't read data file!\n", err);
    return refuse(directive, out);
  }
  std::fprintf(out, "  Address: 0x%08x Len:0x%llx\n",
               static_cast<unsigned>(directive.address),
               static_cast<unsigned long long>(*length));
  if (file->is_output_file()) {
    std::fputs("Error! Data file is the output file!\n", err);
    return refuse(directive, out);
  }
  unsigned char* destination = image.reserve_load(directive.address, *length);
  if (destination == nullptr) {
    std::fputs("Error! Data file doesn't fit in RAM!\n", err);
    return refuse(directive, out);
  }
  if (!file->is_regular_file() ||
      !file->read_exactly(destination, static_cast<std::size_t>(*length))) {
    std::fputs("Error! Can't read data file!\n", err);
    return refuse(directive, out);
  }
  return true;
}

}  // namespace

bool load_directives(DirectiveQueue& directives, DataFileOpener& data_files,
                     RamImage& image, std::FILE* out, std::FILE* err,
                     const std::function<void(const char* name)>& loaded) {
  while (!directives.empty()) {
    LoadDirective directive = directives.pop();
    if (!load(directive, data_files, image, out, err)) return false;
    if (loaded) loaded(directive.name.c_str());
  }
  return true;
}
