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
#include "disk_files.h"
#include "error_report.h"
#include "hex_field.h"
#include "image_crc.h"
#include "image_facts.h"
#include "input_list.h"
#include "load.h"
#include "load_records.h"
#include "loaded_bytes.h"
#include "output_file.h"
#include "ram_image.h"
#include "side_files.h"
#include "system.h"

namespace {

constexpr std::uint32_t kDefaultGrabStart = 0x80090000;

/// Reports that the memory the run needs can't be had; the run's status.
int out_of_memory() {
  std::printf("Can't allocate memory!");
  return 1;
}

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
/// among the files of the run, and tells its `identity` where the system
/// can; how many directives it holds, or nothing once the failure has been
/// reported.
std::optional<std::size_t> read_auto_file(const char* name,
                                          SideFiles& side_files,
                                          DirectiveQueue& directives,
                                          std::optional<FileIdentity>& identity) {
  Result<int> opened = open_for_reading(name);
  if (opened.error != 0) {
    report_error(stderr, "Can't open auto file!\n", opened.error);
    return std::nullopt;
  }
  int auto_file = opened.value;
  side_files.add_auto_file(auto_file);
  Result<FileFacts> facts = file_facts(auto_file);
  if (facts.error == 0) identity = facts.value.identity;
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

/// The figures of the image once the loads are done, for the section from
/// `grab_start`; how many bytes were loaded counts only where `loaded`
/// kept them.
ImageFacts image_facts(const CommandLine& line, const RamImage& image,
                       const std::optional<LoadedBytes>& loaded,
                       std::uint32_t grab_start) {
  ImageFacts facts{grab_start, image.largest_end(), line.fill.value_or(0),
                   line.limit, 0, 0};
  if (loaded) {
    // No load reaches past the largest end.
    facts.ram_used = loaded->count(0, image.largest_end());
    facts.section_loaded = loaded->count(grab_start, image.largest_end());
  }
  return facts;
}

/// What `line` asks of the side files.
SideFiles::Asked side_files_asked(const CommandLine& line) {
  return {line.dependency_file, line.map_file, line.inputs_file,
          line.unused_inputs_file, line.hex_file, line.auto_file,
          line.output_file, &line.prefix_map, line.hex_base.value_or(0)};
}

/// Reads the declared list that `line` names, if it names one, into
/// `declared`; false once the failure is reported.
bool read_declared_list(const CommandLine& line, DeclaredList& declared) {
  if (line.declared_list == nullptr) return true;
  if (int error_number = declared.read(line.declared_list)) {
    report_error(stderr, "Can't read declared list!\n", error_number);
    return false;
  }
  return true;
}

/// The run of --list-inputs, once the auto file's `directives` are read:
/// their data files, as `line` would have them opened; its status.
int list_the_inputs(const CommandLine& line, DirectiveQueue& directives) {
  write_standard_output_as_is();
  if (!list_inputs(directives, line.data_folder, stdout, stderr)) return 1;
  return finish_text(0);
}

/// The CRC that --crc32 asks for, of the section that `facts` tell of in
/// `image`; with --crc32-at, of the rest of the section, stored in its
/// place.
std::uint32_t section_crc32(RamImage& image, const ImageFacts& facts) {
  if (facts.crc32_at)
    return CrcStamp(*facts.crc32_at).store(image, facts.grab_start,
                                            facts.section_end());
  RamImage::Section section = image.section_to(facts.grab_start, facts.section_end());
  return crc32_of(section.bytes, section.length);
}

/// Whether the output file `name` would replace no file that the run
/// reads: the file it leads to, if any, is neither the auto file, of
/// `auto_file`, nor a data file of `directives`, which `loader` finds. False
/// once the refusal is reported.
bool output_replaces_no_input(const char* name,
                              const std::optional<FileIdentity>& auto_file,
                              const DirectiveQueue& directives, Loader& loader) {
  std::optional<FileIdentity> output = identity_of_name(name);
  if (!output) return true;
  if (output == auto_file) {
    report_text(stderr, "Error! Output file is the auto file!\n");
    return false;
  }
  return loader.check_no_data_file_is(directives, *output, stdout, stderr);
}

/// Creates the output file; false once the failure is reported.
bool create_output_file(OutputFile& output) {
  if (int error_number = output.create()) {
    report_error(stderr, "Can't open output file!\n", error_number);
    return false;
  }
  return true;
}

/// The section that a run writes, and the figures of its image.
struct Grab {
  RamImage::Section section;
  ImageFacts facts;
};

/// Takes the section from the grab start that `line` gives, once the loads
/// are done, and prints its bounds; its bytes that no load wrote are then
/// --fill's, and its CRC is reckoned, or stamped in its place. Nothing,
/// with the reason printed, when the start lies beyond the largest end or
/// the stamp's place is refused.
std::optional<Grab> grab(const CommandLine& line, RamImage& image,
                         const LoadRecords& records) {
  std::uint32_t start_offset = grab_start_offset(line.grab_start);
  std::optional<RamImage::Section> section = image.section(start_offset);
  ImageFacts facts = image_facts(line, image, records.loaded, start_offset);
  if (section && line.crc32_at) {
    CrcStamp stamp(*line.crc32_at);
    if (std::optional<CrcStamp::Refusal> refusal = stamp.check(
            start_offset, image.largest_end(), records.tracking->history())) {
      stamp.print_refusal(*refusal, stderr);
      return std::nullopt;
    }
    facts.crc32_at = line.crc32_at;
  }
  // A section that can't be had keeps its line, as the context of the error.
  if (!line.quiet || !section)
    std::printf("Grabbing from %08x to %08x\n", static_cast<unsigned>(start_offset),
                static_cast<unsigned>(facts.section_end()));
  if (!section) {
    report_text(stderr,
                "Grab start address is beyond the largest referenced address!\n");
    return std::nullopt;
  }
  if (line.fill)
    fill_unloaded(image, *records.loaded, start_offset, *line.fill);
  // The stamp comes last, over the fill.
  if (line.crc32) facts.crc32 = section_crc32(image, facts);
  return Grab{image.section_to(start_offset, facts.section_end()), facts};
}

/// Writes the side files, from `records` and `image`, and the output file,
/// the section `grabbed`; false once a failure is reported.
bool write_files(const Grab& grabbed, LoadRecords& records,
                 const RamImage& image, SideFiles& side_files,
                 OutputFile& output) {
  if (!side_files.write(records.tracking_if_kept(), records.loaded_if_kept(),
                        image, grabbed.facts))
    return false;
  return output.write_whole_or_empty(grabbed.section, stderr);
}

/// Keeps the side files and the output file, as written, and prints what
/// `line` asks of a run that succeeds, from `facts`; the run's status.
int keep_files(const CommandLine& line, const ImageFacts& facts,
               SideFiles& side_files, OutputFile& output) {
  // The run is finished once the side files are renamed into place: a
  // signal until then leaves the output file empty and earlier side files
  // as they were, and one after it leaves them all new.
  SignalsHeld finishing;
  if (!side_files.keep()) return 1;
  output.keep();
  if (line.summary) print_summary(stdout, facts);
  if (line.crc32) print_crc32(stdout, facts);
  return 0;
}

/// Whether `line` asks for a run that reads the auto file, rather than
/// for a text alone.
bool reads_auto_file(const CommandLine& line) {
  return line.action == CommandLine::Action::grab ||
         line.action == CommandLine::Action::list_inputs;
}

/// The run of a command line that asks for a text alone: the usage, which
/// a mistaken command line shows, --help or --version; its status.
int show_text(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::help:
      print_help(stdout);
      return finish_text(0);
    case CommandLine::Action::version:
      print_version(stdout);
      return finish_text(0);
    case CommandLine::Action::usage:
    case CommandLine::Action::list_inputs:
    case CommandLine::Action::grab:
      break;
  }
  print_option_error(stderr, line.option_error);
  print_usage(stdout);
  return 1;
}

/// The whole run, from the command line to the output file; its status.
int run(int argc, char** argv) {
  // Before the arguments: without the image any command line fails, --help too.
  std::optional<RamImage> image = RamImage::obtain();
  if (!image) return out_of_memory();
  CommandLine line = parse_command_line(argc, argv);
  if (!reads_auto_file(line)) return show_text(line);

  DiskWrittenFiles written_files;
  DeclaredList declared;
  SideFiles side_files(side_files_asked(line), written_files, stderr, declared);
  // The auto file is read to its end before the output file is created, so
  // that the two may be one file.
  DirectiveQueue directives;
  std::optional<FileIdentity> auto_file;
  std::optional<std::size_t> directive_count =
      read_auto_file(line.auto_file, side_files, directives, auto_file);
  if (!directive_count) return 1;
  if (line.action == CommandLine::Action::list_inputs)
    return list_the_inputs(line, directives);
  if (!read_declared_list(line, declared)) return 1;
  image->expect_loads(*directive_count, directives.offsets_span());

  // The side files and the memory that the loads need are had before the
  // output file is touched, or the run stops; the side files are kept only
  // if the run succeeds.
  if (!side_files.create()) return 1;
  LoadRecords records(line, side_files, *directive_count);
  DiskDataFiles data_files;
  Loader loader(data_files, *image,
                load_options_for(line, records, side_files, declared));

  if (!output_replaces_no_input(line.output_file, auto_file, directives, loader))
    return 1;
  // Created before any data file is opened: a run that fails from here on
  // leaves it empty.
  OutputFile output(line.output_file, written_files);
  if (!create_output_file(output)) return 1;
  if (!loader.load_directives(directives, output.identity(), stdout, stderr))
    return 1;
  if (!side_files.check_places(output.identity())) return 1;
  std::optional<Grab> grabbed = grab(line, *image, records);
  if (!grabbed) return 1;
  if (!write_files(*grabbed, records, *image, side_files, output)) return 1;
  return keep_files(line, grabbed->facts, side_files, output);
}

}  // namespace

int main(int argc, char** argv) {
  if (int error_number = open_closed_standard_streams()) {
    report_error(stderr, "Can't open the null device!\n", error_number);
    return 1;
  }
  let_writes_fail_past_file_size_limit();
  undo_unfinished_work_on_signals();
  try {
    argv = command_line_arguments(argc, argv);
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}
