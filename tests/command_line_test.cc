/*
 * Runs lists of arguments through parse_command_line and compares the CommandLine that comes back,
 * then checks the text that the print functions write to a stream. Three tables feed parameterized
 * tests: what a whole line reads as, which option is blamed when it is refused, and how
 * hexadecimal values are read. The plain tests after them cover what a table row doesn't express,
 * such as flags, options that need one another, and printed text. The arguments pass through
 * parsed(), which builds an argv as main would get it, and printed text through printed(), which
 * captures a stream. Each case parses its line afresh, so the tests share no state and can run in
 * any order.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "captured_stream.h"
#include "case_name.h"
#include "version.h"

namespace {

// One row of the table. Rows are filled by position, so a new field belongs at the end and with a
// default; anywhere else it would shift the values of the rows that already exist.
struct ParseCase {
  // Becomes the test's name through case_name, which turns everything but letters and digits into
  // '_'. Two rows that differ in punctuation alone would get the same name, which GoogleTest
  // refuses.
  const char* what;
  std::vector<const char*> arguments;
  CommandLine::Action action;
  // Here and in the name fields below, nullptr expects that the command line gave no such name,
  // which is not the same as an empty one.
  const char* dependency_file;
  const char* auto_file;
  const char* output_file;
  const char* grab_start;
  // Doubles as the expectation for lines without --overlap: rows that leave it out check that the
  // mode is then allow.
  OverlapMode overlap = OverlapMode::allow;
  const char* map_file = nullptr;
  const char* data_folder = nullptr;
};

// EXPECT_EQ on two char pointers would compare addresses, and a std::string can't be made from
// nullptr. Turning both sides into strings compares the text and still tells a missing name,
// "(null)", from an empty one, "".
std::string or_null(const char* text) { return text ? text : "(null)"; }

/// The command line `arguments`, read.
CommandLine parsed(std::vector<const char*> arguments) {
  // The parser takes char**, as main gets it, so the constness of the literals is cast away;
  // writing to one of these strings would be undefined behaviour.
  std::vector<char*> argv{const_cast<char*>("nimbrel")};
  for (const char* argument : arguments)
    argv.push_back(const_cast<char*>(argument));
  // The array ends with a null pointer, as the argv of main does, and the count leaves it out: for
  // {"a", "o"} the vector holds four pointers and the count passed is 3.
  argv.push_back(nullptr);
  // The vector is gone once this returns, but the strings its pointers led to are literals, which
  // last for the whole run. That is why callers may still read the names in the result.
  return parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

// Adds nothing to GoogleTest's base; it exists to tie the table's row type to the test and to give
// the suite its name.
class ParseTest : public testing::TestWithParam<ParseCase> {};

// Checks the action first, since it decides whether the other fields mean anything for the row.
TEST_P(ParseTest, ReadsOptionsThenArguments) {
  const ParseCase& c = GetParam();
  CommandLine line = parsed(c.arguments);
  EXPECT_EQ(line.action, c.action);
  // Rows for help, version and usage state no expectation about the names. For {"-V", "a", "o"}
  // the row asks for the version and leaves open what became of "a" and "o".
  if (c.action != CommandLine::Action::grab) return;
  EXPECT_EQ(or_null(line.dependency_file), or_null(c.dependency_file));
  EXPECT_EQ(or_null(line.auto_file), or_null(c.auto_file));
  EXPECT_EQ(or_null(line.output_file), or_null(c.output_file));
  EXPECT_EQ(or_null(line.grab_start), or_null(c.grab_start));
  EXPECT_EQ(line.overlap, c.overlap);
  EXPECT_EQ(or_null(line.map_file), or_null(c.map_file));
  EXPECT_EQ(or_null(line.data_folder), or_null(c.data_folder));
}

using Action = CommandLine::Action;

/// A command line that asks for `action` alone, with no files.
ParseCase only(const char* what, std::vector<const char*> arguments,
               Action action) {
  // The four nulls fill the name fields and the rest take their defaults. The test doesn't compare
  // them unless the action is grab, so a row that expects a grab should be written out as a
  // ParseCase instead.
  return {what, arguments, action, nullptr, nullptr, nullptr, nullptr};
}

// Options come first, then two or three arguments: auto file, output file and grab start. An
// option's value is the next argument whatever it looks like, and it no longer counts among the
// files: {"--depfile", "--help", "a", "o", "1"} leaves three arguments and is a grab, while
// {"--map", "a", "o"} uses up "a", leaves one and gives usage. Help, version and unknown options
// are decided in reading order, so "--bogus" before "--help" gives usage.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseTest,
    testing::Values(
        ParseCase{"two arguments", {"a", "o"}, Action::grab, nullptr, "a", "o",
                  nullptr},
        ParseCase{"three arguments", {"a", "o", "0"}, Action::grab, nullptr,
                  "a", "o", "0"},
        only("no arguments", {}, Action::usage),
        only("one argument", {"a"}, Action::usage),
        only("four arguments", {"a", "o", "0", "x"}, Action::usage),
        ParseCase{"a name after the auto file that begins with -- and no letter",
                  {"a", "--9", "---x"}, Action::grab, nullptr, "a", "--9",
                  "---x"},
        only("help", {"--help"}, Action::help),
        only("help by its short name", {"-h"}, Action::help),
        only("version by its short name", {"-V", "a", "o"}, Action::version),
        only("the first of the short names", {"-V", "-h"}, Action::version),
        only("a short name after an option", {"--depfile", "d", "-h", "a", "o"},
             Action::help),
        ParseCase{"a short name as an option's value",
                  {"--depfile", "-h", "a", "o"}, Action::grab, "-h", "a", "o",
                  nullptr},
        ParseCase{"a short name of no option is a file name", {"-H", "o"},
                  Action::grab, nullptr, "-H", "o", nullptr},
        only("help with arguments", {"--help", "a", "o"}, Action::help),
        only("version", {"--version"}, Action::version),
        only("the first of help and version", {"--version", "--help"}, Action::version),
        only("unknown option", {"--bogus", "a", "o"}, Action::usage),
        only("unknown before help", {"--bogus", "--help"}, Action::usage),
        only("option with its value joined", {"--depfile=d", "a", "o"}, Action::usage),
        ParseCase{"depfile", {"--depfile", "d", "a", "o"}, Action::grab, "d",
                  "a", "o", nullptr},
        ParseCase{"depfile takes the next argument whatever it is",
                  {"--depfile", "--help", "a", "o", "1"}, Action::grab,
                  "--help", "a", "o", "1"},
        ParseCase{"depfile given twice: the last counts",
                  {"--depfile", "d", "--depfile", "e", "a", "o"}, Action::grab,
                  "e", "a", "o", nullptr},
        only("depfile without its file", {"--depfile"}, Action::usage),
        only("arguments counted after the options", {"--depfile", "d", "a"}, Action::usage),
        only("too many after the options", {"--depfile", "d", "a", "o", "0", "x"}, Action::usage),
        ParseCase{"double dash ends the options", {"--", "--help", "o"},
                  Action::grab, nullptr, "--help", "o", nullptr},
        ParseCase{"double dash after an option",
                  {"--depfile", "d", "--", "--a", "--o"}, Action::grab, "d",
                  "--a", "--o", nullptr},
        only("double dash alone counts no argument", {"--", "a"}, Action::usage),
        ParseCase{"a single dash is an argument", {"-", "-h"}, Action::grab,
                  nullptr, "-", "-h", nullptr},
        ParseCase{"overlap allow", {"--overlap", "allow", "a", "o"},
                  Action::grab, nullptr, "a", "o", nullptr, OverlapMode::allow},
        ParseCase{"overlap warn", {"--overlap", "warn", "a", "o"},
                  Action::grab, nullptr, "a", "o", nullptr, OverlapMode::warn},
        ParseCase{"overlap identical", {"--overlap", "identical", "a", "o"},
                  Action::grab, nullptr, "a", "o", nullptr,
                  OverlapMode::identical},
        ParseCase{"overlap error", {"--overlap", "error", "a", "o"},
                  Action::grab, nullptr, "a", "o", nullptr, OverlapMode::error},
        ParseCase{"overlap given twice: the last counts",
                  {"--overlap", "error", "--overlap", "allow", "a", "o"},
                  Action::grab, nullptr, "a", "o", nullptr, OverlapMode::allow},
        only("overlap mode in capitals", {"--overlap", "WARN", "a", "o"}, Action::usage),
        only("overlap mode unknown", {"--overlap", "warning", "a", "o"}, Action::usage),
        only("overlap without its mode", {"--overlap"}, Action::usage),
        only("overlap mode taken from the arguments", {"--overlap", "a", "o"}, Action::usage),
        ParseCase{"map", {"--map", "m", "a", "o", "0"}, Action::grab, nullptr,
                  "a", "o", "0", OverlapMode::allow, "m"},
        ParseCase{"map given twice: the last counts, with the other options",
                  {"--map", "m", "--depfile", "d", "--overlap", "warn", "--map",
                   "n", "a", "o"},
                  Action::grab, "d", "a", "o", nullptr, OverlapMode::warn, "n"},
        only("map without its file", {"--map"}, Action::usage),
        only("map taking an argument counts it out", {"--map", "a", "o"}, Action::usage),
        ParseCase{"data folder", {"--data-folder", "src", "a", "o"},
                  Action::grab, nullptr, "a", "o", nullptr, OverlapMode::allow,
                  nullptr, "src"},
        ParseCase{"data folder given twice: the last counts",
                  {"--data-folder", "src", "--map", "m", "--data-folder", "/fw",
                   "a", "o"},
                  Action::grab, nullptr, "a", "o", nullptr, OverlapMode::allow,
                  "m", "/fw"},
        ParseCase{"an empty side file name is a name",
                  {"--depfile", "", "--map", "", "a", "o"}, Action::grab, "",
                  "a", "o", nullptr, OverlapMode::allow, ""},
        only("data folder empty", {"--data-folder", "", "a", "o"}, Action::usage),
        only("data folder without its folder", {"--data-folder"}, Action::usage)),
    case_name<ParseCase>);

using Kind = CommandLine::OptionError::Kind;

// A row whose command line must be refused. It holds the expected blame, while ParseCase says only
// that the action is usage.
struct OptionErrorCase {
  const char* what;
  std::vector<const char*> arguments;
  Kind kind;
  // The argument as it was typed, so a joined form is expected whole: "--overlap=warn", not
  // "--overlap". It is nullptr when no option is to blame.
  const char* option;
  // Depends on the kind: for wrong_value the text that was refused, which may be empty, and for
  // needs_option the name of the option that is missing. The other kinds expect nullptr.
  const char* value;
};

// Holds no state; it binds the rows of blamed options to the test below.
class OptionErrorTest : public testing::TestWithParam<OptionErrorCase> {};

// Every row has to give usage, even those with Kind::none: there the options were fine and the
// count of arguments was wrong, so no option can be named.
TEST_P(OptionErrorTest, NamesTheMistakenOption) {
  const OptionErrorCase& c = GetParam();
  CommandLine line = parsed(c.arguments);
  EXPECT_EQ(line.action, Action::usage);
  EXPECT_EQ(line.option_error.kind, c.kind);
  EXPECT_EQ(or_null(line.option_error.option), or_null(c.option));
  EXPECT_EQ(or_null(line.option_error.value), or_null(c.value));
}

// The rows also settle which mistake wins when there are several. In {"--list-inputs",
// "--data-folder", "f", "--fill", "zz", "a"} the data folder is allowed, and --fill is blamed for
// standing beside --list-inputs, not for its bad value "zz". A surplus "-x" after the files is
// just a fourth argument, so it gives Kind::none, while "--bogus" in the same place is named as an
// option that came too late.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionErrorTest,
    testing::Values(
        OptionErrorCase{"no arguments", {}, Kind::none, nullptr, nullptr},
        OptionErrorCase{"a wrong count after good options",
                        {"--depfile", "d", "a"}, Kind::none, nullptr, nullptr},
        OptionErrorCase{"a wrong count without options",
                        {"a", "o", "0", "-x"}, Kind::none, nullptr, nullptr},
        OptionErrorCase{"an option after the file names",
                        {"a", "o", "0", "--bogus"}, Kind::after_file_names,
                        "--bogus", nullptr},
        OptionErrorCase{"an unknown option", {"--bogus", "a", "o"},
                        Kind::unknown, "--bogus", nullptr},
        OptionErrorCase{"an option with its value joined",
                        {"--overlap=warn", "a", "o"}, Kind::unknown,
                        "--overlap=warn", nullptr},
        OptionErrorCase{"an unknown option stops the reading",
                        {"--depfile", "d", "--Map", "--help"}, Kind::unknown,
                        "--Map", nullptr},
        OptionErrorCase{"three dashes", {"---", "a", "o"}, Kind::unknown,
                        "---", nullptr},
        OptionErrorCase{"depfile last", {"--depfile"}, Kind::needs_value,
                        "--depfile", nullptr},
        OptionErrorCase{"map last", {"--overlap", "warn", "--map"},
                        Kind::needs_value, "--map", nullptr},
        OptionErrorCase{"overlap last", {"--overlap"}, Kind::needs_value,
                        "--overlap", nullptr},
        OptionErrorCase{"data folder last", {"--data-folder"},
                        Kind::needs_value, "--data-folder", nullptr},
        OptionErrorCase{"an overlap mode in capitals",
                        {"--overlap", "Warn", "a", "o"}, Kind::wrong_value,
                        "--overlap", "Warn"},
        OptionErrorCase{"an empty overlap mode", {"--overlap", "", "a", "o"},
                        Kind::wrong_value, "--overlap", ""},
        OptionErrorCase{"an overlap mode taken from the arguments",
                        {"--overlap", "a", "o"}, Kind::wrong_value, "--overlap",
                        "a"},
        OptionErrorCase{"an empty data folder", {"--data-folder", "", "a", "o"},
                        Kind::wrong_value, "--data-folder", ""},
        OptionErrorCase{"an option before --list-inputs",
                        {"--summary", "--depfile", "d", "--list-inputs", "a"},
                        Kind::not_with_list_inputs, "--summary", nullptr},
        OptionErrorCase{"an option after --list-inputs, before its value",
                        {"--list-inputs", "--data-folder", "f", "--fill", "zz", "a"},
                        Kind::not_with_list_inputs, "--fill", nullptr},
        OptionErrorCase{"--list-inputs with two arguments",
                        {"--list-inputs", "a", "o"}, Kind::none, nullptr, nullptr},
        OptionErrorCase{"--list-inputs with none", {"--list-inputs"}, Kind::none,
                        nullptr, nullptr},
        OptionErrorCase{"unused inputs without a declared list",
                        {"--unused-inputs", "u", "a"}, Kind::needs_option,
                        "--unused-inputs", "--declared"},
        OptionErrorCase{"a prefix map without =", {"--prefix-map", "a", "a", "o"},
                        Kind::wrong_value, "--prefix-map", "a"},
        OptionErrorCase{"a prefix map with an empty old prefix",
                        {"--prefix-map", "=b", "a", "o"}, Kind::wrong_value,
                        "--prefix-map", "=b"}),
    case_name<OptionErrorCase>);

/// An option that takes a hexadecimal value, and the value it put into
/// the command line.
struct HexOption {
  // The option as typed; it is both put into the arguments and expected back in the error.
  const char* name;
  // A plain function pointer, so the lambdas below can't capture anything. It returns an empty
  // optional when the line has no such value, which keeps a value of 0 apart from none.
  std::optional<std::uint32_t> (*read)(const CommandLine& line);
};
// The rows point to these objects, and the test tells kHexBase from the others by its address, so
// there must be one object for each option and not copies. The fill is widened here to 32 bits to
// share one result type with the addresses.
const HexOption kFill{"--fill", [](const CommandLine& line) {
                        return line.fill ? std::optional<std::uint32_t>(*line.fill)
                                         : std::nullopt;
                      }};
const HexOption kLimit{"--limit",
                       [](const CommandLine& line) { return line.limit; }};
const HexOption kCrc32At{"--crc32-at",
                         [](const CommandLine& line) { return line.crc32_at; }};
// Given with --hex, which it needs.
const HexOption kHexBase{"--hex-base",
                         [](const CommandLine& line) { return line.hex_base; }};

/// An option's value, and what it reads as: nothing for one refused.
struct ValueCase {
  // Becomes the test's name, so it begins with the option's name to keep alike rows such as "limit
  // empty" and "hex-base empty" apart.
  const char* what;
  // Points to one of the constants above; a pointer to a copy would miss the comparison with
  // &kHexBase in the test and leave out --hex.
  const HexOption* option;
  const char* value;
  std::optional<std::uint32_t> read;
};

// Holds no state; one test serves all the hexadecimal options because each row brings its own way
// to read the result.
class OptionValueTest : public testing::TestWithParam<ValueCase> {};

// --fill takes one or two hex digits, after 0x or not; --limit an address
// without 0x whose offset is in the RAM or at its top.
TEST_P(OptionValueTest, IsReadOrRefused) {
  const ValueCase& c = GetParam();
  std::vector<const char*> arguments{c.option->name, c.value, "a", "o"};
  // Puts --hex in front, giving {"--hex", "h", "--hex-base", value, "a", "o"}. Without it a good
  // base would be refused with needs_option, and the rows that expect a value would fail.
  if (c.option == &kHexBase) arguments.insert(arguments.begin(), {"--hex", "h"});
  CommandLine line = parsed(arguments);
  // A refused value must be reported as wrong_value with its text unchanged, blanks and empty text
  // included. An error of another kind would mean that the line was refused for a reason the row
  // isn't about.
  if (!c.read) {
    EXPECT_EQ(line.action, Action::usage);
    EXPECT_EQ(line.option_error.kind, Kind::wrong_value);
    EXPECT_EQ(or_null(line.option_error.option), c.option->name);
    EXPECT_EQ(or_null(line.option_error.value), c.value);
    // A refused line holds no value to compare, so the checks for accepted ones are left out.
    return;
  }
  ASSERT_EQ(line.action, Action::grab);
  std::optional<std::uint32_t> read = c.option->read(line);
  // Has to stop the test when there is no value, because the next line dereferences the optional,
  // which is undefined when it is empty.
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *c.read);
}

// Limits and CRC places are folded to an offset before the range check: 80200000 becomes 0x200000,
// the top of the RAM, and passes, while 80200001 becomes 0x200001 and is refused. Length is
// checked apart from value, so nine zeros are refused although they amount to 0. A hex base isn't
// folded; its highest value is FFE00000, since 0xFFE00000 + 0x200000 is 0x100000000, and a RAM's
// worth of bytes from there ends exactly at the top of the 32-bit addresses.
INSTANTIATE_TEST_SUITE_P(
    Values, OptionValueTest,
    testing::Values(
        ValueCase{"fill one digit", &kFill, "7", 0x07},
        ValueCase{"fill two digits", &kFill, "a5", 0xA5},
        ValueCase{"fill capitals", &kFill, "FF", 0xFF},
        ValueCase{"fill zero", &kFill, "00", 0},
        ValueCase{"fill after 0x", &kFill, "0xa", 0x0A},
        ValueCase{"fill after 0X", &kFill, "0XfE", 0xFE},
        ValueCase{"fill 0 alone is a digit", &kFill, "0", 0},
        ValueCase{"fill empty", &kFill, "", std::nullopt},
        ValueCase{"fill 0x alone", &kFill, "0x", std::nullopt},
        ValueCase{"fill three digits", &kFill, "100", std::nullopt},
        ValueCase{"fill three digits after 0x", &kFill, "0x100", std::nullopt},
        ValueCase{"fill a sign", &kFill, "-1", std::nullopt},
        ValueCase{"fill no digit", &kFill, "G", std::nullopt},
        ValueCase{"fill a digit and no digit", &kFill, "0x1G", std::nullopt},
        ValueCase{"fill three letters", &kFill, "AAA", std::nullopt},
        ValueCase{"fill a blank before", &kFill, " A", std::nullopt},
        ValueCase{"fill a blank after", &kFill, "A ", std::nullopt},
        ValueCase{"fill 0x twice", &kFill, "0x0x1", std::nullopt},
        ValueCase{"limit an offset", &kLimit, "98000", 0x98000},
        ValueCase{"limit an address folded", &kLimit, "80098000", 0x98000},
        ValueCase{"limit top bits folded", &kLimit, "C0098000", 0x98000},
        ValueCase{"limit capitals and small letters", &kLimit, "8009aBcD", 0x9ABCD},
        ValueCase{"limit one digit", &kLimit, "0", 0},
        ValueCase{"limit the top of the RAM", &kLimit, "200000", 0x200000},
        ValueCase{"limit the top of the RAM folded", &kLimit, "80200000", 0x200000},
        ValueCase{"limit eight digits with zeros before", &kLimit, "00000001", 1},
        ValueCase{"limit empty", &kLimit, "", std::nullopt},
        ValueCase{"limit 0x before", &kLimit, "0x98000", std::nullopt},
        ValueCase{"limit no digit", &kLimit, "9800G", std::nullopt},
        ValueCase{"limit nine digits", &kLimit, "123456789", std::nullopt},
        ValueCase{"limit nine digits of zero", &kLimit, "000000000", std::nullopt},
        ValueCase{"limit past the top folded", &kLimit, "80200001", std::nullopt},
        ValueCase{"limit past the top", &kLimit, "200001", std::nullopt},
        ValueCase{"limit all ones", &kLimit, "FFFFFFFF", std::nullopt},
        ValueCase{"limit a blank", &kLimit, "98000 ", std::nullopt},
        ValueCase{"crc32-at an offset", &kCrc32At, "90000", 0x90000},
        ValueCase{"crc32-at an address folded", &kCrc32At, "C0090010", 0x90010},
        ValueCase{"crc32-at the top of the RAM", &kCrc32At, "80200000", 0x200000},
        ValueCase{"crc32-at empty", &kCrc32At, "", std::nullopt},
        ValueCase{"crc32-at 0x before", &kCrc32At, "0x90000", std::nullopt},
        ValueCase{"crc32-at nine digits", &kCrc32At, "080090000", std::nullopt},
        ValueCase{"crc32-at past the top", &kCrc32At, "200001", std::nullopt},
        ValueCase{"crc32-at no digit", &kCrc32At, "9000G", std::nullopt},
        ValueCase{"hex-base zero", &kHexBase, "0", 0},
        ValueCase{"hex-base an address, not folded", &kHexBase, "C0000000", 0xC0000000},
        ValueCase{"hex-base the highest", &kHexBase, "FFE00000", 0xFFE00000},
        ValueCase{"hex-base small letters", &kHexBase, "8000abcd", 0x8000ABCD},
        ValueCase{"hex-base past the highest", &kHexBase, "FFE00001", std::nullopt},
        ValueCase{"hex-base all ones", &kHexBase, "FFFFFFFF", std::nullopt},
        ValueCase{"hex-base empty", &kHexBase, "", std::nullopt},
        ValueCase{"hex-base 0x before", &kHexBase, "0x1000", std::nullopt},
        ValueCase{"hex-base nine digits", &kHexBase, "000001000", std::nullopt},
        ValueCase{"hex-base no digit", &kHexBase, "10G", std::nullopt}),
    case_name<ValueCase>);

// Covers the options that affect one another: --crc32-at brings --crc32 with it, and --hex-base is
// refused without --hex.
TEST(OptionsTest, TheFlagsStandAloneAndTheHexBaseNeedsTheHexFile) {
  CommandLine line = parsed({"--quiet", "--crc32", "--hex", "h.hex", "a", "o"});
  ASSERT_EQ(line.action, Action::grab);
  EXPECT_TRUE(line.quiet);
  EXPECT_TRUE(line.crc32);
  // Plain --crc32 asks for the checksum without a place for it, so the place must stay empty and
  // not become 0, which would be a valid offset.
  EXPECT_FALSE(line.crc32_at);
  EXPECT_EQ(or_null(line.hex_file), "h.hex");
  // An empty base differs from a given base of 0, which the table of values accepts.
  EXPECT_FALSE(line.hex_base);
  CommandLine plain = parsed({"a", "o"});
  EXPECT_FALSE(plain.quiet);
  EXPECT_FALSE(plain.crc32);
  EXPECT_EQ(plain.hex_file, nullptr);
  // The place alone is enough to switch the checksum on; nobody has to give both options.
  EXPECT_TRUE(parsed({"--crc32-at", "90000", "a", "o"}).crc32);
  // --hex may come before or after it.
  EXPECT_EQ(parsed({"--hex-base", "0", "--hex", "h", "a", "o"}).action,
            Action::grab);
  // The second list also has too few arguments, which by itself would give usage with Kind::none.
  // Expecting needs_option for both shows that the missing --hex is reported ahead of the wrong
  // count.
  for (const std::vector<const char*>& arguments :
       std::vector<std::vector<const char*>>{{"--hex-base", "0", "a", "o"},
                                             {"--hex-base", "0", "a"}}) {
    CommandLine alone = parsed(arguments);
    EXPECT_EQ(alone.action, Action::usage);
    EXPECT_EQ(alone.option_error.kind, Kind::needs_option);
    EXPECT_EQ(or_null(alone.option_error.option), "--hex-base");
    EXPECT_EQ(or_null(alone.option_error.value), "--hex");
  }
  // A flag with a joined value matches no option's name, so it is unknown and not a wrong value.
  EXPECT_EQ(parsed({"--quiet=1", "a", "o"}).option_error.kind, Kind::unknown);
  EXPECT_EQ(parsed({"--hex"}).option_error.kind, Kind::needs_value);
  EXPECT_EQ(parsed({"--crc32-at"}).option_error.kind, Kind::needs_value);
}

TEST(OptionsTest, AnOptionAfterTheAutoFileIsMistaken) {
  // The first argument after the auto file's name that begins with "--" and
  // a letter, whatever the count of the arguments, unless "--" ended the
  // options.
  struct Mistake {
    // Given without the program's name, which parsed() puts in front.
    std::vector<const char*> arguments;
    // The argument expected to be blamed, whole as typed; it also labels the checks when one
    // fails.
    const char* option;
  };
  // The mistake is found by form and not by name, so "--x" and "--Summary" are blamed though no
  // such options exist. A "--" after the auto file doesn't end the options: in {"a", "o", "--",
  // "--help"} it has no letter and is passed over, and "--help" is blamed.
  for (const Mistake& c : std::vector<Mistake>{
           {{"a", "--version"}, "--version"},
           {{"a", "o", "--summary"}, "--summary"},
           {{"a", "--map=m", "o"}, "--map=m"},
           {{"a", "--x"}, "--x"},
           {{"a", "o", "0", "--fill"}, "--fill"},
           {{"a", "o", "--Summary", "--help"}, "--Summary"},
           {{"a", "o", "--", "--help"}, "--help"},
           {{"--depfile", "d", "a", "o", "--limit", "1000"}, "--limit"}}) {
    CommandLine line = parsed(c.arguments);
    EXPECT_EQ(line.action, Action::usage) << c.option;
    EXPECT_EQ(line.option_error.kind, Kind::after_file_names) << c.option;
    EXPECT_EQ(or_null(line.option_error.option), c.option);
  }
  // Options are read before the file names are looked at, so the unknown option in front is
  // reported and not the late --summary.
  EXPECT_EQ(parsed({"--bogus", "a", "--summary"}).option_error.kind,
            Kind::unknown);
  // Lines that must stay grabs: "--" before the auto file turns all that follows into names, and
  // without it an argument needs both dashes and an ASCII letter to be mistaken for an option. So
  // "--", "-h" and "--" followed by a byte above 0x7F each serve as the output file's name.
  for (const std::vector<const char*>& arguments :
       std::vector<std::vector<const char*>>{{"--", "a", "--summary"},
                                             {"--map", "m", "--", "a", "--o", "--x"},
                                             {"a", "--"},
                                             {"a", "-h"},
                                             {"a", "--\xc3\xa9"}}) {
    CommandLine line = parsed(arguments);
    // The second argument labels a failure; each list above has at least two, so the index is in
    // range.
    EXPECT_EQ(line.action, Action::grab) << arguments[1];
    EXPECT_EQ(line.option_error.kind, Kind::none) << arguments[1];
  }
}

// Repeats each option with others in between, so that a later value has to replace the earlier one
// and not add to it or be refused.
TEST(OptionsTest, SummaryTakesNoValueAndTheLaterOfTwoValuesStands) {
  CommandLine line = parsed({"--summary", "--fill", "1", "--limit", "1000",
                             "--fill", "2", "--summary", "--limit", "2000",
                             "a", "o"});
  ASSERT_EQ(line.action, Action::grab);
  EXPECT_TRUE(line.summary);
  EXPECT_EQ(line.fill, std::optional<std::uint8_t>(2));
  // Values are hexadecimal without a prefix, so "2000" is 0x2000, which is 8192.
  EXPECT_EQ(line.limit, std::optional<std::uint32_t>(0x2000));
  // Shows that --summary used up no argument: had the second one taken "--limit" as its value,
  // "2000" would have become the auto file, with "a" and "o" still making up a valid count of
  // three.
  EXPECT_EQ(or_null(line.auto_file), "a");
  CommandLine plain = parsed({"a", "o"});
  EXPECT_FALSE(plain.summary);
  EXPECT_FALSE(plain.fill);
  EXPECT_FALSE(plain.limit);
  EXPECT_EQ(parsed({"--summary=yes", "a", "o"}).option_error.kind, Kind::unknown);
  EXPECT_EQ(parsed({"--fill"}).option_error.kind, Kind::needs_value);
  EXPECT_EQ(parsed({"--limit"}).option_error.kind, Kind::needs_value);
}

/// What `print` writes.
template <typename Print>
std::string printed(Print print) {
  // A temporary file stands in for the console. text() flushes and rewinds it before reading, so
  // it can be asked right after the print; the text is returned as a copy because the file is
  // closed when this function ends.
  CapturedStream stream;
  print(stream.get());
  return stream.text();
}

TEST(OptionsTest, ListInputsTakesTheDataFolderAndOneArgument) {
  // The "--" is needed for a file whose name looks like an option; without it "--a" would be read
  // as an unknown option.
  CommandLine line = parsed({"--data-folder", "f", "--list-inputs", "--", "--a"});
  ASSERT_EQ(line.action, Action::list_inputs);
  EXPECT_EQ(or_null(line.auto_file), "--a");
  EXPECT_EQ(or_null(line.data_folder), "f");
  // Listing takes just the auto file, so there must be no output file, not even an empty name.
  EXPECT_EQ(or_null(line.output_file), "(null)");
  // --help still decides where it stands.
  EXPECT_EQ(parsed({"--list-inputs", "--help"}).action, Action::help);
}

TEST(OptionsTest, TheDeclaredInputsOptionsTakeTheirNames) {
  // Gives --unused-inputs before the --declared it depends on. The line is still accepted, so the
  // dependency must be judged after the options have been read and not as each one comes.
  CommandLine line = parsed({"--unused-inputs", "u", "--inputs", "i",
                             "--declared", "d", "a", "o"});
  ASSERT_EQ(line.action, Action::grab);
  EXPECT_EQ(or_null(line.inputs_file), "i");
  EXPECT_EQ(or_null(line.declared_list), "d");
  EXPECT_EQ(or_null(line.unused_inputs_file), "u");
  CommandLine plain = parsed({"a", "o"});
  EXPECT_EQ(or_null(plain.inputs_file), "(null)");
  EXPECT_EQ(or_null(plain.declared_list), "(null)");
  EXPECT_EQ(or_null(plain.unused_inputs_file), "(null)");
}

TEST(PrintTest, HelpIsTheUsageTextThenTheOptions) {
  std::string usage = printed(print_usage);
  std::string help = printed(print_help);
  // The searches below start behind the usage text, so this must hold first. If help didn't begin
  // with it, they would skip an arbitrary stretch, and an option named in the usage alone could no
  // longer be told from one that is explained.
  ASSERT_EQ(help.substr(0, usage.size()), usage);
  // Each entry includes the word for its value, so a changed placeholder is noticed too. The bare
  // "--" is sought with two blanks after it, as otherwise it would match the start of a long
  // option.
  for (const char* option : {"--depfile FILE", "--overlap MODE", "--map FILE",
                             "--data-folder DIR", "--fill HH", "--limit ADDRESS",
                             "--summary", "--inputs FILE", "--declared LIST",
                             "--unused-inputs FILE", "--prefix-map OLD=NEW",
                             "--list-inputs", "-h, --help", "-V, --version", "--  "})
    EXPECT_NE(help.find(option, usage.size()), std::string::npos) << option;
  // The modes stand as words, each at the start of its own line.
  for (const char* mode : {"allow", "warn", "identical", "error"})
    EXPECT_NE(help.find(std::string("  ") + mode + "  ", usage.size()),
              std::string::npos)
        << mode;
}

TEST(PrintTest, AnOptionErrorIsOneLine) {
  // printed() hands its argument nothing but the stream, so the inner lambda carries the error
  // along to the print function.
  auto error_text = [](CommandLine::OptionError error) {
    return printed([&](std::FILE* file) { print_option_error(file, error); });
  };
  // No error prints nothing at all, not even a line end, so a usage message for a wrong count
  // isn't preceded by an empty line.
  EXPECT_EQ(error_text({Kind::none, nullptr, nullptr}), "");
  EXPECT_EQ(error_text({Kind::unknown, "--bogus", nullptr}),
            "Unknown option: --bogus\n");
  EXPECT_EQ(error_text({Kind::needs_value, "--map", nullptr}),
            "Option --map needs a value\n");
  EXPECT_EQ(error_text({Kind::wrong_value, "--overlap", "Warn"}),
            "Option --overlap can't take 'Warn'\n");
  EXPECT_EQ(error_text({Kind::after_file_names, "--summary", nullptr}),
            "Option --summary must come before the file names\n");
  EXPECT_EQ(error_text({Kind::not_with_list_inputs, "--map", nullptr}),
            "Option --map can't be used with --list-inputs\n");
  // For this kind the second name is the option that is missing, where wrong_value has the refused
  // text in the same field and puts it in quotes.
  EXPECT_EQ(error_text({Kind::needs_option, "--unused-inputs", "--declared"}),
            "Option --unused-inputs needs --declared\n");
}

TEST(PrintTest, TheVersionIsTheProjectsAndTheTitleSaysIt) {
  // The version is joined to the text around it at compile time, which works only while
  // NIMBREL_VERSION is a string literal.
  EXPECT_EQ(printed(print_version), "Nimbrel " NIMBREL_VERSION "\n");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the usage text begins with the title; a title further down would give npos.
  EXPECT_EQ(printed(print_usage).rfind("Nimbrel " NIMBREL_VERSION " - ", 0), 0u);
}

}  // namespace
