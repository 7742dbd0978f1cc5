#include "load.h"

#include <cerrno>

#include "error_report.h"

namespace {

/// Ends the report of a directive whose file can't be loaded: `reason` on
/// `err` (when the caller hasn't reported it already), the name on `out`.
bool refuse(const LoadDirective& directive, const char* reason,
            std::FILE* out, std::FILE* err) {
  if (reason != nullptr) std::fputs(reason, err);
  std::fprintf(out, "-->%s<--\n", directive.name.c_str());
  return false;
}

bool load(const LoadDirective& directive, DataFileOpener& data_files,
          RamImage& image, std::FILE* out, std::FILE* err) {
  std::fprintf(out, "Processing: %s ", directive.name.c_str());
  std::unique_ptr<DataFile> file = data_files.open(directive.name.c_str());
  if (!file) {
    report_error(err, "Error! Can't open data file!\n", errno);
    return refuse(directive, nullptr, out, err);
  }
  std::optional<std::uint64_t> length = file->length();
  if (!length) {
    return refuse(directive, "Error! Can't read data file!\n", out, err);
  }
  std::fprintf(out, "  Address: 0x%08x Len:0x%llx\n",
               static_cast<unsigned>(directive.address),
               static_cast<unsigned long long>(*length));
  if (file->is_output_file()) {
    return refuse(directive, "Error! Data file is the output file!\n",
                  out, err);
  }
  unsigned char* destination = image.reserve_load(directive.address, *length);
  if (destination == nullptr) {
    return refuse(directive, "Error! Data file doesn't fit in RAM!\n",
                  out, err);
  }
  if (!file->read_exactly(destination, static_cast<std::size_t>(*length))) {
    return refuse(directive, "Error! Can't read data file!\n", out, err);
  }
  return true;
}

}  // namespace

bool load_directives(const std::vector<LoadDirective>& directives,
                     DataFileOpener& data_files, RamImage& image,
                     std::FILE* out, std::FILE* err) {
  for (const LoadDirective& directive : directives) {
    if (!load(directive, data_files, image, out, err)) return false;
  }
  return true;
}
