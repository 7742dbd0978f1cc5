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
#include "error_report.h"
#include "hex_field.h"
#include "image_map.h"
#include "load.h"
#include "load_tracking.h"
#include "output_file.h"
#include "ram_image.h"
#include "side_file.h"
#include "system.h"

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

/// The status of a run that only prints a text: a text that can't be
/// written whole fails it.
int finish_text(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    report_error(stderr, "Can't write standard output!\n", errno);
    return 1;
  }
  return status;
}

void report_dependency_file_error() {
  report_error(stderr, "Can't write dependency file!\n", errno);
}

void report_map_file_error() {
  report_error(stderr, "Can't write map file!\n", errno);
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
      print_option_error(stderr, line.option_error);
      print_usage(stdout);
      return 1;
    case CommandLine::Action::help:
      print_help(stdout);
      return finish_text(0);
    case CommandLine::Action::version:
      print_version(stdout);
      return finish_text(0);
    case CommandLine::Action::grab:
      break;
  }

  // The auto file is read to its end before the output file is created, so
  // that the two may be one file.
  int auto_file = open_for_reading(line.auto_file);
  if (auto_file == -1) {
    report_error(stderr, "Can't open auto file!\n", errno);
    return 1;
  }
  // The files of the run, which no side file may take the place of.
  bool side_files = line.dependency_file != nullptr || line.map_file != nullptr;
  RunFiles run_files;
  std::optional<FileFacts> auto_facts;
  if (side_files) auto_facts = file_facts(auto_file);
  if (auto_facts) run_files.insert(auto_facts->identity);
  std::unique_ptr<AutoText> auto_text = open_auto_text(auto_file);
  DirectiveQueue directives;
  std::size_t directive_count = scan_directives(*auto_text, directives);
  image->expect_loads(directive_count);
  if (auto_text->failed()) {
    report_error(stderr, "Can't read auto file!\n", auto_text->error_number());
    return 1;
  }
  // A mapped auto file's last window goes back before the loads.
  auto_text.reset();
  close_file(auto_file);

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

  std::optional<MapFile> map_file;
  if (line.map_file != nullptr) {
    map_file.emplace(line.map_file, line.auto_file, line.output_file);
    if (!map_file->create()) {
      report_map_file_error();
      return 1;
    }
  }
  // Which load wrote each byte is kept only for an option that asks.
  std::optional<LoadTracking> tracking;
  if (map_file || line.overlap != OverlapMode::allow)
    tracking.emplace(line.overlap, RamImage::kSize, directive_count);

  // Created before any data file is opened: a run that fails from here on
  // leaves it empty.
  std::optional<OutputFile> output = OutputFile::create(line.output_file);
  if (!output) {
    report_error(stderr, "Can't open output file!\n", errno);
    return 1;
  }

  DiskDataFiles data_files;
  LoadOptions load_options;
  load_options.data_folder = line.data_folder;
  if (tracking) load_options.tracking = &*tracking;
  load_options.loaded = [&](const char* name, const FileIdentity& identity) {
    if (dependency_file) dependency_file->add_data_file(name);
    if (side_files) run_files.insert(identity);
  };
  if (!load_directives(directives, data_files, *image, output->identity(),
                       stdout, stderr, load_options))
    return 1;
  run_files.insert(output->identity());
  if (dependency_file &&
      would_replace_a_file_of_the_run(line.dependency_file, run_files)) {
    std::fputs("Dependency file would replace a file of the run!\n", stderr);
    return 1;
  }
  if (map_file &&
      (would_replace_a_file_of_the_run(line.map_file, run_files) ||
       (dependency_file && dependency_file->shares_place_with(line.map_file)))) {
    std::fputs("Map file would replace a file of the run!\n", stderr);
    return 1;
  }

  std::uint32_t start_offset = grab_start_offset(line.grab_start);
  std::printf("Grabbing from %08x to %08x\n", static_cast<unsigned>(start_offset),
              static_cast<unsigned>(image->largest_end()));
  std::optional<RamImage::Section> section = image->section(start_offset);
  if (!section) {
    std::fputs("Grab start address is beyond the largest referenced address!\n",
               stderr);
    return 1;
  }
  if (map_file &&
      !map_file->write(*tracking, start_offset, image->largest_end())) {
    report_map_file_error();
    return 1;
  }
  if (dependency_file && !dependency_file->write()) {
    report_dependency_file_error();
    return 1;
  }
  if (!output->write_whole_or_empty(*section)) return 1;
  // The run is finished once the dependency file and the map are in place:
  // an interruption until then leaves the output file empty and earlier
  // side files as they were, and one after it leaves them all new.
  InterruptionsHeld finishing;
  if (dependency_file && !dependency_file->keep()) {
    report_dependency_file_error();
    return 1;
  }
  if (map_file && !map_file->keep()) {
    report_map_file_error();
    return 1;
  }
  output->finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!open_closed_standard_streams()) {
    report_error(stderr, "Can't open the null device!\n", errno);
    return 1;
  }
  let_writes_fail_past_file_size_limit();
  undo_unfinished_work_when_interrupted();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    print_out_of_memory();
    return 1;
  }
}
