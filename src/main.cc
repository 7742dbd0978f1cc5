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
#include "disk.h"
#include "error_report.h"
#include "file_system.h"
#include "hex_field.h"
#include "load.h"
#include "ram_image.h"

namespace {

constexpr std::uint32_t kDefaultGrabStart = 0x80090000;

void print_usage() {
  std::printf(
      "Nimbrel 1.0 - Korvane RAM image grabber\n"
      "Written by the Nimbrel developers\n"
      "\n");
  std::printf("Reads a TERVOX auto file, loads all files into a virtual Korvane\n");
  std::printf("RAM, then grabs a section of that RAM into a file.\n");
  std::printf("Usage: NIMBREL <auto filename> <save filename> [grab start address]\n");
  std::printf("Specify the grab start address is HEX (with no leading '0x')\n");
  std::printf("Default grab start address is 0x80090000.\n");
  std::printf("The tool automatically works out the largest referenced address.\n");
  std::printf("The top 2 bits of the address are ignored. This doesn't affect data placement.\n");
}

void print_out_of_memory() { std::printf("Can't allocate memory!"); }

std::uint32_t grab_start_offset(int argc, char** argv) {
  std::uint32_t address = kDefaultGrabStart;
  if (argc == 4) {
    const char* field = argv[3];
    address = hex_field_value(reinterpret_cast<const unsigned char*>(field),
                              std::strlen(field));
  }
  return RamImage::offset_of(address);
}

/// The whole run, from the command line to the output file; its status.
int run(int argc, char** argv) {
  std::optional<RamImage> image = RamImage::obtain();
  if (!image) {
    print_out_of_memory();
    return 1;
  }

  if (argc != 3 && argc != 4) {
    print_usage();
    return 1;
  }

  // The auto file is read to its end before the output file is created, so
  // that the two may be one file.
  std::FILE* auto_file = std::fopen(argv[1], "rb");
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

  // Created before any data file is opened: a run that fails from here on
  // leaves it empty.
  std::FILE* output_file = std::fopen(argv[2], "wb");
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
  if (!load_directives(directives, data_files, *image, stdout, stderr))
    return 1;

  std::uint32_t start_offset = grab_start_offset(argc, argv);
  std::printf("Grabbing from %08x to %08x\n", static_cast<unsigned>(start_offset),
              static_cast<unsigned>(image->largest_end()));
  std::optional<RamImage::Section> section = image->section(start_offset);
  if (!section) {
    std::fputs("Grab start address is beyond the largest referenced address!\n",
               stderr);
    return 1;
  }
  if (std::fwrite(section->bytes, 1, section->length, output_file) !=
      section->length) {
    report_error(stderr, "Can't write output file!\n", errno);
    return 1;
  }
  // Some C libraries' fclose doesn't tell of a failed flush: flush first.
  if (std::fflush(output_file) != 0) {
    report_error(stderr, "Can't write output file!\n", errno);
    return 1;
  }
  if (std::fclose(output_file) != 0) {
    report_error(stderr, "Can't write output file!\n", errno);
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
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    print_out_of_memory();
    return 1;
  }
}
