// nimbrel: loads every data file that a TERVOX auto file names into a
// virtual Korvane RAM, then writes one section of that RAM into a file.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "auto_scan.h"
#include "command_line.h"
#include "declared_list.h"
#include "directive_queue.h"
#include "error_report.h"
#include "hex_field.h"
#include "image_facts.h"
#include "input_list.h"
#include "load.h"
#include "load_tracking.h"
#include "output_file.h"
#include "ram_image.h"
#include "side_files.h"
#include "system.h"
#include "written_bytes.h"
#include "written_files.h"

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
  if (int error_number = flush_stream(stdout)) {
    report_error(stderr, "Can't write standard output!\n", error_number);
    return 1;
  }
  return status;
}

/// Reads the auto file `name` to its end into `directives`, counting it
/// among the files of the run; how many directives it holds, or nothing
/// once the failure has been reported.
std::optional<std::size_t> read_auto_file(const char* name,
                                          SideFiles& side_files,
                                          DirectiveQueue& directives) {
  Result<int> opened = open_for_reading(name);
  if (opened.error != 0) {
    report_error(stderr, "Can't open auto file!\n", opened.error);
    return std::nullopt;
  }
  int auto_file = opened.value;
  side_files.add_auto_file(auto_file);
  std::unique_ptr<TextSource> auto_text = open_auto_text(auto_file);
  ScannedText scanned = scan_directives(*auto_text, directives);
  if (scanned.error != 0)
    report_error(stderr, "Can't read auto file!\n", scanned.error);
  // A mapped auto file's last window goes back before the loads.
  auto_text.reset();
  close_file(auto_file);
  if (scanned.error != 0) return std::nullopt;
  return scanned.directives;
}

/// What the loads keep beside the image, only for an option that asks:
/// which load wrote each byte, and which bytes any load wrote.
struct LoadRecords {
  /// For `line` and its `side_files`, on a run of `directive_count` loads.
  LoadRecords(const CommandLine& line, const SideFiles& side_files,
              std::size_t directive_count) {
    if (side_files.need_load_tracking() || line.overlap != OverlapMode::allow)
      tracking.emplace(line.overlap, RamImage::kSize, directive_count);
    if (side_files.need_written_bytes() || line.fill || line.summary)
      written.emplace(RamImage::kSize);
  }
  LoadTracking* tracking_if_kept() { return tracking ? &*tracking : nullptr; }

  std::optional<LoadTracking> tracking;
  std::optional<WrittenBytes> written;
};

/// What `line` asks of the loads: they keep the `records` that are asked
/// for, and `side_files` are told of each data file that has loaded.
LoadOptions load_options_for(const CommandLine& line, LoadRecords& records,
                             SideFiles& side_files, DeclaredList& declared) {
  LoadOptions options;
  options.data_folder = line.data_folder;
  options.limit = line.limit;
  options.tracking = records.tracking_if_kept();
  if (records.written) options.written = &*records.written;
  options.side_files = &side_files;
  if (line.declared_list != nullptr) options.declared = &declared;
  return options;
}

/// The figures of the image once the loads are done, for the section from
/// `grab_start`; how many bytes were written counts only where `written`
/// kept them.
ImageFacts image_facts(const CommandLine& line, const RamImage& image,
                       const std::optional<WrittenBytes>& written,
                       std::uint32_t grab_start) {
  ImageFacts facts{grab_start, image.largest_end(), line.fill.value_or(0),
                   line.limit, 0, 0};
  if (written) {
    // No load reaches past the largest end.
    facts.ram_used = written->count(0, image.largest_end());
    facts.section_loaded = written->count(grab_start, image.largest_end());
  }
  return facts;
}

/// Makes each byte of the section from `grab_start` that no load wrote
/// `fill`.
void fill_unwritten(RamImage& image, const WrittenBytes& written,
                    std::uint32_t grab_start, std::uint8_t fill) {
  written.for_each_unwritten_run(
      grab_start, image.largest_end(),
      [&](std::uint32_t start, std::uint32_t end) { image.fill(start, end, fill); });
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
    case CommandLine::Action::list_inputs:
    case CommandLine::Action::grab:
      break;
  }

  DiskWrittenFiles written_files;
  DeclaredList declared;
  SideFiles side_files(line, written_files, stderr, declared);
  // The auto file is read to its end before the output file is created, so
  // that the two may be one file.
  DirectiveQueue directives;
  std::optional<std::size_t> directive_count =
      read_auto_file(line.auto_file, side_files, directives);
  if (!directive_count) return 1;
  if (line.action == CommandLine::Action::list_inputs) {
    write_standard_output_as_is();
    if (!list_inputs(directives, line.data_folder, stdout, stderr)) return 1;
    return finish_text(0);
  }
  if (line.declared_list != nullptr) {
    if (int error_number = declared.read(line.declared_list)) {
      report_error(stderr, "Can't read declared list!\n", error_number);
      return 1;
    }
  }
  image->expect_loads(*directive_count, directives.offsets_span());

  // Side files that can't be had stop the run before the output file is
  // touched; they are kept only if the run succeeds.
  if (!side_files.create()) return 1;
  LoadRecords records(line, side_files, *directive_count);

  // Created before any data file is opened: a run that fails from here on
  // leaves it empty.
  OutputFile output(line.output_file, written_files);
  if (int error_number = output.create()) {
    report_error(stderr, "Can't open output file!\n", error_number);
    return 1;
  }

  DiskDataFiles data_files;
  if (!load_directives(directives, data_files, *image, output.identity(),
                       stdout, stderr,
                       load_options_for(line, records, side_files, declared)))
    return 1;
  if (!side_files.check_places(output.identity())) return 1;

  std::uint32_t start_offset = grab_start_offset(line.grab_start);
  std::printf("Grabbing from %08x to %08x\n", static_cast<unsigned>(start_offset),
              static_cast<unsigned>(image->largest_end()));
  std::optional<RamImage::Section> section = image->section(start_offset);
  if (!section) {
    report_text(stderr,
                "Grab start address is beyond the largest referenced address!\n");
    return 1;
  }
  ImageFacts facts = image_facts(line, *image, records.written, start_offset);
  if (line.fill)
    fill_unwritten(*image, *records.written, start_offset, *line.fill);
  if (!side_files.write(records.tracking_if_kept(), facts)) return 1;
  if (!output.write_whole_or_empty(*section, stderr)) return 1;
  // The run is finished once the side files are in place: an interruption
  // until then leaves the output file empty and earlier side files as they
  // were, and one after it leaves them all new.
  InterruptionsHeld finishing;
  if (!side_files.keep()) return 1;
  output.keep();
  if (line.summary) print_summary(stdout, facts);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (int error_number = open_closed_standard_streams()) {
    report_error(stderr, "Can't open the null device!\n", error_number);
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
