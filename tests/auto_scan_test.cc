#include "auto_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assertions.h"
#include "case_name.h"
#include "memory_disk.h"

namespace {

struct Found {
  std::string name;
  std::uint32_t address;
  bool operator==(const Found& other) const {
    return name == other.name && address == other.address;
  }
};

std::ostream& operator<<(std::ostream& stream, const Found& found) {
  return stream << '{' << testing::PrintToString(found.name) << ", 0x"
                << std::hex << found.address << std::dec << '}';
}

std::vector<Found> scan(
    const std::string& text, std::size_t piece,
    std::size_t chunk_size = DirectiveQueue::kDefaultChunkSize,
    bool viewed = false) {
  std::vector<Found> found;
  for (const LoadDirective& directive :
       scan_text(text, piece, chunk_size, viewed))
    found.push_back({directive.name, directive.address});
  return found;
}

struct ScanCase {
  const char* what;
  std::string text;
  std::vector<Found> found;
};

class ScanDirectivesTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanDirectivesTest, FindsDirectives) {
  // However the text arrives, in one piece or byte by byte, and however
  // small the queue's chunks, the scan finds the same.
  for (std::size_t piece : {std::size_t{1 << 20}, std::size_t{1},
                            std::size_t{5}, std::size_t{13}}) {
    for (std::size_t chunk_size :
         {DirectiveQueue::kDefaultChunkSize, std::size_t{1}, std::size_t{3}}) {
      EXPECT_EQ(scan(GetParam().text, piece, chunk_size), GetParam().found)
          << GetParam().what << ", in pieces of " << piece
          << ", queued in chunks of " << chunk_size;
    }
  }
  // Or shown in place: a view holds at least a keyword's length.
  for (std::size_t piece : {std::size_t{1 << 20}, std::size_t{12},
                            std::size_t{13}, std::size_t{64}}) {
    EXPECT_EQ(scan(GetParam().text, piece, std::size_t{3}, true),
              GetParam().found)
        << GetParam().what << ", shown in pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanDirectivesTest,
    testing::Values(
        ScanCase{"typical",
                 "echo go\r\nlocal dload prog.bin 80010000\r\n"
                 "local dload data.bin 80090000\r\ngo\r\n",
                 {{"prog.bin", 0x80010000}, {"data.bin", 0x80090000}}},
        ScanCase{"capitals", "LOCAL DLOAD A.BIN 1\n", {{"A.BIN", 1}}},
        ScanCase{"capital initials", "Local Dload a 2\n", {{"a", 2}}},
        ScanCase{"after other words", "x; local dload a 3\n", {{"a", 3}}},
        ScanCase{"several on one line",
                 "local dload a 1 local dload b 2",
                 {{"a", 1}, {"b", 2}}},
        ScanCase{"no text", "", {}},
        ScanCase{"two blanks between the words", "local  dload a 1\n", {}},
        ScanCase{"tab for the first blank", "local\tdload a 1\n", {}},
        ScanCase{"tab for the second blank", "local dload\ta 1\n", {}},
        ScanCase{"other letters", "locale dload a 1\n", {}},
        ScanCase{"keyword cut by the end", "local dload", {}},
        ScanCase{"empty name", "local dload  80000000\n", {{"", 0x80000000}}},
        ScanCase{"name over a line end", "local dload a\r\nb 5\n",
                 {{"a\r\nb", 5}}},
        ScanCase{"tab inside a name", "local dload a\tb 6\n", {{"a\tb", 6}}},
        ScanCase{"NUL inside a name", std::string("local dload a\0b 7\n", 18),
                 {{"a", 7}}},
        // The name ends at its blank, wherever a NUL comes after it.
        ScanCase{"NUL after the address", std::string("local dload d 0\n\0", 17),
                 {{"d", 0}}},
        ScanCase{"address ended by a lone line feed", "local dload a 10\nx",
                 {{"a", 0x10}}},
        ScanCase{"address ended by a carriage return", "local dload a 10\rx",
                 {{"a", 0x10}}},
        ScanCase{"address ended by a blank", "local dload a 10 x",
                 {{"a", 0x10}}},
        ScanCase{"address ended by the end of the text", "local dload a 10",
                 {{"a", 0x10}}},
        ScanCase{"long address ended by the end of the text",
                 "local dload a 123456789abcdef", {{"a", 0x89abcdef}}},
        ScanCase{"address not ended by a tab", "local dload a 1\t\n",
                 {{"a", 16u - 78u}}},
        ScanCase{"two blanks before the address", "local dload a  10\n",
                 {{"a", 0}}},
        ScanCase{"name runs to the end of the text", "local dload abc",
                 {{"abc", 0}}},
        ScanCase{"keyword at the very end", "local dload ", {{"", 0}}},
        // The search goes on from the name's second byte, so a keyword at
        // the name's start is not found again...
        ScanCase{"name that starts a keyword", "local dload local dload b 2\n",
                 {{"local", 0xE68AD}}},  // "dload" read as hex
        // ...and the blank that ended the name no longer counts as one, so
        // neither is a keyword that begins inside the name...
        ScanCase{"keyword that begins inside a name",
                 "local dload xlocal dload d.bin 80090000\n",
                 {{"xlocal", 0xE68AD}}},
        // ...while one in the address field still is.
        ScanCase{"keyword in the address field",
                 "local dload a local dload b 2\n",
                 {{"a", 0x168CB5}, {"b", 2}}}),  // "local" read as hex
    case_name<ScanCase>);

TEST(ScanDirectivesTest, FindsKeywordsAcrossReads) {
  // Directives spread far apart, a keyword split at every possible byte
  // between two reads, a name and an address field far longer than the
  // scan's window, and a keyword at the end of that field.
  std::string text;
  std::vector<Found> expected;
  for (int i = 0; i < 40; ++i) {
    text += std::string(4093 + i, i % 2 ? 'l' : ' ');
    text += "local dload f" + std::to_string(i) + " " + std::to_string(i) +
            "\r\n";
    expected.push_back({"f" + std::to_string(i), static_cast<std::uint32_t>(
                                                     0x10 * (i / 10) + i % 10)});
  }
  std::string long_name(300 * 1024, 'n');
  text += "LOCAL DLOAD " + long_name + " 7\n";
  expected.push_back({long_name, 7});
  std::string long_field(300 * 1024, '1');
  text += "local dload g " + long_field + "local dload h 8";
  expected.push_back({"g", 0x11268CB5});  // "local" read as hex behind 1s
  expected.push_back({"h", 8});
  EXPECT_EQ(scan(text, 4096), expected);
  EXPECT_EQ(scan(text, 1 << 20), expected);
  EXPECT_EQ(scan(text, 4093), expected);
  for (std::size_t piece : {std::size_t{4093}, std::size_t{2} << 20})
    EXPECT_EQ(scan(text, piece, DirectiveQueue::kDefaultChunkSize, true),
              expected)
        << "shown in pieces of " << piece;
}

/// Hands out `text` whole, read or shown in place, and then fails with
/// `error_number`.
class FailingSource : public TextSource {
 public:
  FailingSource(std::string text, bool viewed, int error_number)
      : text_(std::move(text)), viewed_(viewed), error_number_(error_number) {}
  TextRead read(unsigned char* destination, std::size_t capacity) override {
    if (handed_out_) return {0, error_number_};
    handed_out_ = true;
    std::size_t count = std::min(capacity, text_.size());
    std::memcpy(destination, text_.data(), count);
    return {count, 0};
  }
  TextView view(std::uint64_t place) override {
    if (!viewed_) return {};
    if (place == 0)
      return {reinterpret_cast<const unsigned char*>(text_.data()), text_.size(),
              false};
    return {&no_byte_, 0, true, error_number_};
  }

 private:
  std::string text_;
  bool viewed_;
  int error_number_;
  bool handed_out_ = false;
  const unsigned char no_byte_ = 0;
};

TEST(ScanDirectivesTest, AReadThatFailsEndsTheScanWithItsErrorNumber) {
  // The directives before the failure are counted, and the error number
  // comes back with them.
  for (bool viewed : {false, true}) {
    FailingSource source("local dload a.bin 1\nlocal dload b.bin 2\n", viewed, EIO);
    DirectiveQueue directives;
    ScannedText scanned = scan_directives(source, directives);
    EXPECT_EQ(scanned.directives, 2u) << (viewed ? "viewed" : "read");
    EXPECT_EQ(scanned.error, EIO) << (viewed ? "viewed" : "read");
  }
  const std::string text = "local dload a.bin 1\n";
  MemorySource whole(text, 4096);
  DirectiveQueue directives;
  EXPECT_EQ(scan_directives(whole, directives).error, 0);
}

TEST(ScanDirectivesDeathTest, RefusesAViewTooShortToHoldAKeyword) {
  // Short of the text's end, a view shorter than the keyword would end the
  // scan with the keyword behind it unfound.
  if (!assertions_checked()) GTEST_SKIP() << "this build leaves assertions out";
  EXPECT_DEATH(scan("local dload a.bin 1\n", 11, 3, true), "reaches_end");
}

}  // namespace
