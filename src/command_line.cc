#include "command_line.h"

#include <cstring>

#include "error_report.h"
#include "hex_field.h"
#include "ram_image.h"
#include "version.h"

namespace {

bool is_option(const char* argument) {
  // A single dash doesn't count: "-x" ends the options and is taken as the auto file's name.
  return std::strncmp(argument, "--", 2) == 0;
}

/// Whether `argument`, given after the auto file's name, was meant as an
/// option: "--" and then a letter.
bool reads_as_option(const char* argument) {
  if (!is_option(argument)) return false;
  unsigned char after = static_cast<unsigned char>(argument[2]);
  return (after >= 'a' && after <= 'z') || (after >= 'A' && after <= 'Z');
}

/// The option that `argument` stands for: -h and -V are the short names of
/// --help and --version.
const char* long_name(const char* argument) {
  if (std::strcmp(argument, "-h") == 0) return "--help";
  if (std::strcmp(argument, "-V") == 0) return "--version";
  return argument;
}

/// The mode that `word` names, or false when it names none.
bool read_overlap_mode(const char* word, OverlapMode& mode) {
  static const struct {
    const char* word;
    OverlapMode mode;
  } modes[] = {{"allow", OverlapMode::allow},
               {"warn", OverlapMode::warn},
               {"identical", OverlapMode::identical},
               {"error", OverlapMode::error}};
  for (const auto& known : modes) {
    // The whole word must match, case included; otherwise mode keeps the value it had.
    if (std::strcmp(word, known.word) == 0) {
      mode = known.mode;
      return true;
    }
  }
  return false;
}

/// A fill byte: one or two hexadecimal digits, after "0x" or "0X" or not.
bool read_fill(const char* text, std::optional<std::uint8_t>& fill) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  std::optional<std::uint32_t> value = hex_option_value(text, 1, 2);
  if (!value) return false;
  fill = static_cast<std::uint8_t>(*value);
  return true;
}

/// A limit: an address of one to eight hexadecimal digits, without "0x",
/// whose offset lies in the image or at its end.
bool read_limit(const char* text, std::optional<std::uint32_t>& limit) {
  std::optional<std::uint32_t> address = hex_option_value(text, 1, 8);
  if (!address || RamImage::offset_of(*address) > RamImage::kSize) return false;
  limit = RamImage::offset_of(*address);
  return true;
}

/// A base for the hex file's addresses: one to eight hexadecimal digits,
/// without "0x", low enough that every offset of the image above it still
/// fits in 32 bits.
bool read_hex_base(const char* text, std::optional<std::uint32_t>& base) {
  std::optional<std::uint32_t> value = hex_option_value(text, 1, 8);
  if (!value || *value > 0xFFFFFFFFu - (RamImage::kSize - 1)) return false;
  base = value;
  return true;
}

/// An option that stands alone, and the switch of the command line it sets.
struct FlagOption {
  const char* name;
  bool CommandLine::*flag;
};

const FlagOption kFlagOptions[] = {
    {"--summary", &CommandLine::summary},
    {"--quiet", &CommandLine::quiet},
    {"--crc32", &CommandLine::crc32},
};

const FlagOption* flag_option_named(const char* name) {
  for (const FlagOption& option : kFlagOptions)
    if (std::strcmp(name, option.name) == 0) return &option;
  return nullptr;
}

/// An option that takes the next argument as its value: its name, and how
/// it puts a value into the command line, false for one it doesn't take.
struct ValueOption {
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing; what they change
  // they reach through line.
  bool (*take)(const char* value, CommandLine& line);
};

/// Takes `value`, whatever it is, as the file name that `name` holds.
template <const char* CommandLine::*name>
bool take_name(const char* value, CommandLine& line) {
  // The field is a template argument, so one body serves several options. The text isn't checked
  // here, and an empty one is stored too.
  line.*name = value;
  return true;
}

const ValueOption kValueOptions[] = {
    {"--depfile", take_name<&CommandLine::dependency_file>},
    {"--overlap",
     [](const char* value, CommandLine& line) {
       return read_overlap_mode(value, line.overlap);
     }},
    {"--map", take_name<&CommandLine::map_file>},
    {"--data-folder",
     [](const char* value, CommandLine& line) {
       // DataFolder puts a slash after the folder, so an empty one would turn "a.bin" into
       // "/a.bin", a name at the root.
       if (*value == '\0') return false;
       line.data_folder = value;
       return true;
     }},
    {"--fill",
     [](const char* value, CommandLine& line) {
       return read_fill(value, line.fill);
     }},
    {"--limit",
     [](const char* value, CommandLine& line) {
       return read_limit(value, line.limit);
     }},
    {"--inputs", take_name<&CommandLine::inputs_file>},
    {"--declared", take_name<&CommandLine::declared_list>},
    {"--unused-inputs", take_name<&CommandLine::unused_inputs_file>},
    {"--prefix-map",
     [](const char* value, CommandLine& line) {
       return line.prefix_map.add(value);
     }},
    {"--crc32-at",
     [](const char* value, CommandLine& line) {
       return read_limit(value, line.crc32_at);
     }},
    {"--hex", take_name<&CommandLine::hex_file>},
    {"--hex-base",
     [](const char* value, CommandLine& line) {
       return read_hex_base(value, line.hex_base);
     }},
};

// Names are compared whole, so "--fill=00" finds no row and is reported as unknown.
const ValueOption* value_option_named(const char* name) {
  for (const ValueOption& option : kValueOptions)
    if (std::strcmp(name, option.name) == 0) return &option;
  return nullptr;
}

using Kind = CommandLine::OptionError::Kind;

/// How far the reading of the options has come.
struct OptionsRead {
  /// The argument to read next: once the options end, the auto file's name.
  int next = 1;
  bool ended_by_separator = false;
  bool list_inputs = false;
  /// The first option given that --list-inputs can't be used with.
  const char* not_for_listing = nullptr;
};

/// Takes the value of `option` from the next argument; false, with the
/// option error set, when there is none or the option doesn't take it.
bool take_value(const char* option, int argc, char** argv, OptionsRead& read,
                CommandLine& line) {
  const ValueOption* known = value_option_named(option);
  if (read.next == argc) {
    line.option_error = {Kind::needs_value, option, nullptr};
    return false;
  }
  const char* value = argv[read.next++];
  if (!known->take(value, line)) {
    line.option_error = {Kind::wrong_value, option, value};
    return false;
  }
  return true;
}

/// Reads `option`, and its value if it takes one; false once the reading
/// ends there, with the action or the option error set.
bool read_option(const char* option, int argc, char** argv, OptionsRead& read,
                 CommandLine& line) {
  if (std::strcmp(option, "--help") == 0) {
    line.action = CommandLine::Action::help;
    return false;
  }
  if (std::strcmp(option, "--version") == 0) {
    line.action = CommandLine::Action::version;
    return false;
  }
  if (std::strcmp(option, "--list-inputs") == 0) {
    read.list_inputs = true;
  } else if (flag_option_named(option) == nullptr &&
             value_option_named(option) == nullptr) {
    line.option_error = {Kind::unknown, option, nullptr};
    return false;
  } else if (std::strcmp(option, "--data-folder") != 0 &&
             read.not_for_listing == nullptr) {
    read.not_for_listing = option;
  }
  if (read.list_inputs && read.not_for_listing != nullptr) {
    line.option_error = {Kind::not_with_list_inputs, read.not_for_listing,
                         nullptr};
    return false;
  }
  if (std::strcmp(option, "--list-inputs") == 0) return true;
  if (const FlagOption* flag = flag_option_named(option)) {
    line.*(flag->flag) = true;
    return true;
  }
  return take_value(option, argc, argv, read, line);
}

/// Reads the options, up to the first argument that is none or after
/// "--"; false once the reading ends among them.
bool read_options(int argc, char** argv, OptionsRead& read, CommandLine& line) {
  while (read.next < argc && is_option(long_name(argv[read.next]))) {
    const char* option = long_name(argv[read.next++]);
    if (std::strcmp(option, "--") == 0) {
      read.ended_by_separator = true;
      return true;
    }
    if (!read_option(option, argc, argv, read, line)) return false;
  }
  return true;
}

/// Whether an argument after the auto file's name reads as an option,
/// which is then the option error.
bool option_after_file_names(int argc, char** argv, const OptionsRead& read,
                             CommandLine& line) {
  if (read.ended_by_separator) return false;
  for (int after = read.next + 1; after < argc; ++after) {
    if (reads_as_option(argv[after])) {
      line.option_error = {Kind::after_file_names, argv[after], nullptr};
      return true;
    }
  }
  return false;
}

/// Sets the action that the options read and the `count` arguments at
/// `names` ask for, unless an option needs another that wasn't given.
void take_action(int count, char** names, const OptionsRead& read,
                 CommandLine& line) {
  if (read.list_inputs) {
    if (count != 1) return;
    line.action = CommandLine::Action::list_inputs;
    line.auto_file = names[0];
    return;
  }
  if (line.unused_inputs_file != nullptr && line.declared_list == nullptr) {
    line.option_error = {Kind::needs_option, "--unused-inputs", "--declared"};
    return;
  }
  if (line.hex_base && line.hex_file == nullptr) {
    line.option_error = {Kind::needs_option, "--hex-base", "--hex"};
    return;
  }
  if (line.crc32_at) line.crc32 = true;
  if (count != 2 && count != 3) return;
  line.action = CommandLine::Action::grab;
  line.auto_file = names[0];
  line.output_file = names[1];
  if (count == 3) line.grab_start = names[2];
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  OptionsRead read;
  if (!read_options(argc, argv, read, line)) return line;
  if (option_after_file_names(argc, argv, read, line)) return line;
  take_action(argc - read.next, argv + read.next, read, line);
  return line;
}

void print_option_error(std::FILE* err, const CommandLine::OptionError& error) {
  switch (error.kind) {
    case Kind::none:
      break;
    case Kind::unknown:
      report_format(err, "Unknown option: %s\n", error.option);
      break;
    case Kind::needs_value:
      report_format(err, "Option %s needs a value\n", error.option);
      break;
    case Kind::wrong_value:
      report_format(err, "Option %s can't take '%s'\n", error.option,
                    error.value);
      break;
    case Kind::after_file_names:
      report_format(err, "Option %s must come before the file names\n",
                    error.option);
      break;
    case Kind::not_with_list_inputs:
      report_format(err, "Option %s can't be used with --list-inputs\n",
                    error.option);
      break;
    case Kind::needs_option:
      report_format(err, "Option %s needs %s\n", error.option, error.value);
      break;
  }
}

// The version is joined to the format string by the compiler, so the macro must be a string
// literal, and a percent sign in it would be read as a conversion.
void print_usage(std::FILE* out) {
  std::fprintf(out,
               "Nimbrel " NIMBREL_VERSION " - Korvane RAM image grabber\n"
               "Written by the Nimbrel developers\n"
               "\n");
  std::fprintf(out, "Reads a TERVOX auto file, loads all files into a virtual Korvane\n");
  std::fprintf(out, "RAM, then grabs a section of that RAM into a file.\n");
  std::fprintf(out, "Usage: NIMBREL <auto filename> <save filename> [grab start address]\n");
  std::fprintf(out, "Specify the grab start address is HEX (with no leading '0x')\n");
  std::fprintf(out, "Default grab start address is 0x80090000.\n");
  std::fprintf(out, "The tool automatically works out the largest referenced address.\n");
  std::fprintf(out, "The top 2 bits of the address are ignored. This doesn't affect data placement.\n");
}

void print_help(std::FILE* out) {
  print_usage(out);
  std::fprintf(out,
               "\n"
               "Options, before the auto filename:\n"
               "  --depfile FILE     also write FILE, a make rule naming the auto file\n"
               "                     and the data files that the save file depends on\n"
               "  --overlap MODE     what a load does that overwrites bytes of an\n"
               "                     earlier load, MODE one of these words:\n"
               "                     allow      let it (the default)\n"
               "                     warn       report it and go on\n"
               "                     identical  report it and fail if a byte changes\n"
               "                     error      report it and fail\n"
               "  --map FILE         also write FILE, a JSON map of the loads and of\n"
               "                     the load that each byte of the save file came from\n"
               "  --data-folder DIR  open each data file whose name is relative in DIR\n"
               "  --fill HH          make each byte of the section that no load wrote\n"
               "                     HH, one or two hex digits (0x before them or not)\n"
               "  --limit ADDRESS    fail a load that ends past ADDRESS (hex, with no\n"
               "                     leading '0x'), as one that doesn't fit in RAM\n"
               "  --summary          print the RAM used and what the section holds\n"
               "  --inputs FILE      also write FILE, the names of the auto file and\n"
               "                     of the data files read, one a line\n"
               "  --declared LIST    fail a load of a data file whose name, as opened,\n"
               "                     is no line of LIST\n"
               "  --unused-inputs FILE\n"
               "                     also write FILE, the lines of LIST that the run\n"
               "                     didn't read (with --declared)\n"
               "  --prefix-map OLD=NEW\n"
               "                     write OLD at the start of a name in the map as\n"
               "                     NEW; the last that fits counts (many may be given)\n"
               "  --list-inputs      print the name by which a run would open each\n"
               "                     data file, one a line, and load none; with the\n"
               "                     auto filename alone (and --data-folder)\n"
               "  --quiet            print nothing but what other options ask for, unless\n"
               "                     a load fails\n"
               "  --crc32            print the CRC-32 of the save file once it is written\n"
               "  --crc32-at ADDRESS\n"
               "                     store the CRC-32 of the rest of the section in its\n"
               "                     4 bytes at ADDRESS (hex), little-endian; implies\n"
               "                     --crc32\n"
               "  --hex FILE         also write FILE, Intel HEX of the section's bytes that\n"
               "                     loads wrote (and the CRC), without the gaps between\n"
               "  --hex-base HHHHHHHH\n"
               "                     add HHHHHHHH (hex, at most FFE00000) to the hex\n"
               "                     file's addresses\n"
               "  -h, --help         print this text\n"
               "  -V, --version      print the name and version\n"
               "  --                 end the options (for a name that begins with --)\n");
}

void print_version(std::FILE* out) {
  std::fprintf(out, "Nimbrel " NIMBREL_VERSION "\n");
}
