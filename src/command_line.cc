#include "command_line.h"

#include <cstring>

#include "version.h"

namespace {

bool is_option(const char* argument) {
  return std::strncmp(argument, "--", 2) == 0;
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
    if (std::strcmp(word, known.word) == 0) {
      mode = known.mode;
      return true;
    }
  }
  return false;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  int next = 1;
  while (next < argc && is_option(argv[next])) {
    const char* option = argv[next++];
    if (std::strcmp(option, "--") == 0) break;
    if (std::strcmp(option, "--help") == 0) {
      line.action = CommandLine::Action::help;
      return line;
    }
    if (std::strcmp(option, "--version") == 0) {
      line.action = CommandLine::Action::version;
      return line;
    }
    if (std::strcmp(option, "--depfile") == 0 && next < argc) {
      line.dependency_file = argv[next++];
      continue;
    }
    if (std::strcmp(option, "--overlap") == 0 && next < argc &&
        read_overlap_mode(argv[next], line.overlap)) {
      ++next;
      continue;
    }
    if (std::strcmp(option, "--map") == 0 && next < argc) {
      line.map_file = argv[next++];
      continue;
    }
    return line;
  }
  int count = argc - next;
  if (count != 2 && count != 3) return line;
  line.action = CommandLine::Action::grab;
  line.auto_file = argv[next];
  line.output_file = argv[next + 1];
  if (count == 3) line.grab_start = argv[next + 2];
  return line;
}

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
               "  --depfile FILE  also write FILE, a make rule naming the auto file\n"
               "                  and the data files that the save file depends on\n"
               "  --overlap MODE  what a load does that overwrites bytes of an earlier\n"
               "                  load: allow it (the default), warn of it, fail\n"
               "                  unless the bytes are identical, or fail (error)\n"
               "  --map FILE      also write FILE, a JSON map of the loads and of\n"
               "                  the load that each byte of the save file came from\n"
               "  --help          print this text\n"
               "  --version       print the name and version\n"
               "  --              end the options (for a name that begins with --)\n");
}

void print_version(std::FILE* out) {
  std::fprintf(out, "Nimbrel " NIMBREL_VERSION "\n");
}
