#ifndef NIMBREL_COMMAND_LINE_H
#define NIMBREL_COMMAND_LINE_H

// The command line: options first, each beginning with "--" (or -h, -V),
// then the auto file, the output file and the grab start address.

#include <cstdint>
#include <cstdio>
#include <optional>

#include "overlap_mode.h"
#include "prefix_map.h"

/// What a command line asks for.
struct CommandLine {
  enum class Action {
    /// Load the auto file's data files and write the section.
    grab,
    /// Print the usage text and the options, and succeed.
    help,
    /// Print the name and version, and succeed.
    version,
    /// Print the names of the data files that the auto file loads, without
    /// loading them.
    list_inputs,
    /// Print the usage text and fail: a mistaken option, or a wrong number
    /// of arguments.
    usage,
  };
  Action action = Action::usage;

  /// What is wrong with the option that made the action usage.
  struct OptionError {
    enum class Kind {
      /// No option is wrong: the count of the arguments is.
      none,
      /// An argument in the options' place that is no option.
      unknown,
      /// An option that takes a value, given as the last argument.
      needs_value,
      /// A value that the option doesn't take.
      wrong_value,
      /// An argument after the auto file's name that reads as an option.
      after_file_names,
      /// An option given with --list-inputs, which takes no other but
      /// --data-folder.
      not_with_list_inputs,
      /// An option given without the option `value` that it needs.
      needs_option,
    };
    Kind kind = Kind::none;
    const char* option = nullptr;
    const char* value = nullptr;
  };
  OptionError option_error;

  /// Where --depfile asks for a dependency file, or nullptr.
  const char* dependency_file = nullptr;
  /// What --overlap asks of a load that overwrites an earlier one's bytes.
  OverlapMode overlap = OverlapMode::allow;
  /// Where --map asks for the map of the image, or nullptr.
  const char* map_file = nullptr;
  /// The folder that --data-folder asks relative data file names to be
  /// found in, or nullptr for the working directory.
  const char* data_folder = nullptr;
  /// The byte that --fill asks the section's unwritten bytes to be, or
  /// nothing.
  std::optional<std::uint8_t> fill;
  /// The image offset that --limit asks no load to end past, or nothing.
  std::optional<std::uint32_t> limit;
  /// Whether --summary asks for the summary of the image.
  bool summary = false;
  /// Whether --quiet asks a run that succeeds to print only what other
  /// options ask for.
  bool quiet = false;
  /// Whether --crc32, or --crc32-at, asks for the CRC-32 of the output file.
  bool crc32 = false;
  /// The image offset that --crc32-at asks the CRC to be stored at, or
  /// nothing.
  std::optional<std::uint32_t> crc32_at;
  /// Where --hex asks for the Intel HEX file of the loaded bytes, or
  /// nullptr.
  const char* hex_file = nullptr;
  /// What --hex-base adds to the hex file's addresses, or nothing.
  std::optional<std::uint32_t> hex_base;
  /// Where --inputs asks for the list of the files the run read, or
  /// nullptr.
  const char* inputs_file = nullptr;
  /// The list of declared inputs that --declared names, or nullptr.
  const char* declared_list = nullptr;
  /// Where --unused-inputs asks for the declared inputs the run didn't
  /// read, or nullptr.
  const char* unused_inputs_file = nullptr;
  /// What --prefix-map asks the map to show of the names it holds.
  PrefixMap prefix_map;
  const char* auto_file = nullptr;
  const char* output_file = nullptr;
  /// The grab start address as given, or nullptr for the default.
  const char* grab_start = nullptr;
};

/// Reads `argv`. The options end at the first argument that doesn't begin
/// with "--", or after "--" itself; --help and --version decide the action
/// where they stand, and the first mistaken option ends the reading. Unless
/// "--" ended them, an argument after the auto file's name that begins with
/// "--" and a letter is a mistaken option too.
/// --list-inputs takes one argument, and no option but --data-folder.
CommandLine parse_command_line(int argc, char** argv);

/// Prints the line that tells what is wrong with an option, if one is.
void print_option_error(std::FILE* err, const CommandLine::OptionError& error);

/// The usage text, as a wrong command line shows it.
void print_usage(std::FILE* out);

/// The usage text and then the options, for --help.
void print_help(std::FILE* out);

/// The name and version, for --version.
void print_version(std::FILE* out);

#endif
