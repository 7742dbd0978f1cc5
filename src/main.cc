// nimbrel: loads every data file that a TERVOX auto file names into a
// virtual Korvane RAM, then writes one section of that RAM into a file.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "auto_scan.h"
#include "command_line.h"
#include "dependency_file.h"
#include "disk.h"
#include "error_report.h"
#include "file_system.h"
#include "hex_field.h"
#include "load.h"
#include "ram_image.h"

namespace {

constexpr std::uint32_t kDefaultGrabStart = 0x80090000;

void print_out_of_memory() { std::printf("Can't allocate memory!"); }

std::uint32_t grab_start_offset(const char* field) {
  std::uint32_t address = kDefaultGrabStart;
  if (field != nullptr) {
    address = hex_field_value(reinterpret_cast<const unsigned char*>(field),
                              std::strlen(field));
  }
  return RamImage::offset_of(address);
}

/// Writes `section` into the output file and closes it; false, once the
/// failure has been reported, when the system refuses any of that.
bool write_output_file(std::FILE* output_file,
                       const RamImage::Section& section) {
  int error = 0;
  if (std::fwrite(section.bytes, 1, section.length, output_file) !=
      section.length) {
    error = errno;
  } else if (std::fflush(output_file) != 0) {
    // Some C libraries' fclose doesn't tell of a failed flush: flush first.
    error = errno;
  }
  if (std::fclose(output_file) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  report_error(stderr, "Can't write output file!\n", error);
  return false;
}

void report_dependency_file_error() {
  report_error(stderr, "Can't write dependency file!\n", errno);
}

/// The whole run, from the command line to the output file; its status.
int run(int argc, char** argv) {
  std::optional<RamImage> image = RamImage::obtain();
  if (!image) {
    print_out_of_memory();
    return 1;
  }

  CommandLine line = parse_command_line(argc, argv);
  switch (line.action) {
    case CommandLine::Action::usage:
      print_usage(stdout);
      return 1;
    case CommandLine::Action::help:
      print_help(stdout);
      return 0;
    case CommandLine::Action::version:
      print_version(stdout);
      return 0;
    case CommandLine::Action::grab:
      break;
  }

  // The auto file is read to its end before the output file is created, so
  // that the two may be one file.
  std::FILE* auto_file = std::fopen(line.auto_file, "rb");
  if (auto_file == nullptr) {
    report_error(stderr, "Can't open auto file!\n", errno);
    return 1;
  }
  std::unique_ptr<AutoText> auto_text = open_auto_text(auto_file);
  DirectiveQueue directives;
  image->expect_loads(scan_directives(*auto_text, directives));
  std::fclose(auto_file);
  if (auto_text->failed()) {
    report_error(stderr, "Can't read auto file!\n", auto_text->error_number());
    return 1;
  }
  // A mapped auto file's last window goes back before the loads.
  auto_text.reset();

  // A dependency file that can't be had stops the run before the output
  // file is touched; one that can is kept only if the run succeeds.
  std::optional<DependencyFile> dependency_file;
  if (line.dependency_file != nullptr) {
    dependency_file.emplace(line.dependency_file, line.output_file,
                            line.auto_file);
    if (!dependency_file->create()) {
      report_dependency_file_error();
      return 1;
    }
  }

  // Created before any data file is opened: a run that fails from here on
  // leaves it empty.
  std::FILE* output_file = std::fopen(line.output_file, "wb");
  if (output_file == nullptr) {
    report_error(stderr, "Can't open output file!\n", errno);
    return 1;
  }
  // Without the output file's identity, a data file that is the output
  // file would load as empty.
  std::optional<OpenFileFacts> output_facts = open_file_facts(output_file);
  if (!output_facts) {
    report_error(stderr, "Can't open output file!\n", errno);
    return 1;
  }

  DiskDataFileOpener data_files(output_facts->identity);
  auto note_loaded = [&dependency_file](const char* name) {
    if (dependency_file) dependency_file->add_data_file(name);
  };
  if (!load_directives(directives, data_files, *image, stdout, stderr,
                       note_loaded))
    return 1;

  std::uint32_t start_offset = grab_start_offset(line.grab_start);
  std::printf("Grabbing from %08x to %08x\n", static_cast<unsigned>(start_offset),
              static_cast<unsigned>(image->largest_end()));
  std::optional<RamImage::Section> section = image->section(start_offset);
  if (!section) {
    std::fputs("Grab start address is beyond the largest referenced address!\n",
               stderr);
    return 1;
  }
  if (dependency_file && !dependency_file->write()) {
    report_dependency_file_error();
    return 1;
  }
  if (!write_output_file(output_file, *section)) {
    // Part of a section would pass for the whole. The stream is closed by
    // now, whatever failed, so that nothing it still held can follow: the
    // file is cut by its name, once the name is shown to still lead to it.
    // The run has failed whether or not the cut works.
    cut_to_empty(line.output_file, output_facts->identity);
    return 1;
  }
  if (dependency_file && !dependency_file->keep()) {
    report_dependency_file_error();
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!open_closed_standard_streams()) {
    report_error(stderr, "Can't open the null device!\n", errno);
    return 1;
  }
  let_writes_fail_past_file_size_limit();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    print_out_of_memory();
    return 1;
  }
}
