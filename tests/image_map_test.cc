/*
 * Checks the JSON map of an image: how names become JSON strings, and how loads and facts become
 * the file's text. The string cases call json_string directly. The map tests record loads in a
 * LoadTracking without moving any bytes, have a MapFile write the map to a folder on the disk, and
 * check the text read back, so the order and layout of the keys count too. Where loads overlap,
 * the section's runs must name the later one.
 */
#include "image_map.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "system.h"
#include "test_folder.h"
#include "disk_files.h"

namespace {

struct JsonStringCase {
  const char* what;
  std::string bytes;
  // The quotes around the string are part of the result, so an empty name gives two quotes.
  std::string json;
};

class JsonStringTest : public testing::TestWithParam<JsonStringCase> {};

TEST_P(JsonStringTest, KeepsValidUtf8AndEscapesWhatJsonMust) {
  EXPECT_EQ(json_string(GetParam().bytes), GetParam().json);
}

// U+FFFD in UTF-8. It stands for one bad byte, not for a whole bad sequence: the three bytes ED A0
// 80 give three of them, and a sequence cut short after E2 82 gives two.
const std::string kReplacement = "\xEF\xBF\xBD";

// Some sequences are refused though they are built like valid ones: C0 AF is a slash written too
// long, ED A0 80 would be U+D800 and F4 90 80 80 would be U+110000. F4 8F BF BF, which is
// U+10FFFF, is the last one kept.
INSTANTIATE_TEST_SUITE_P(
    Names, JsonStringTest,
    testing::Values(
        JsonStringCase{"empty", "", "\"\""},
        JsonStringCase{"plain", "prog.bin", "\"prog.bin\""},
        JsonStringCase{"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        JsonStringCase{"short escapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        JsonStringCase{"other controls", std::string("\x01\x0B\x1F", 3),
                       "\"\\u0001\\u000b\\u001f\""},
        JsonStringCase{"delete and the slash stand", "\x7F/", "\"\x7F/\""},
        JsonStringCase{"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        JsonStringCase{"the highest code point", "\xF4\x8F\xBF\xBF",
                       "\"\xF4\x8F\xBF\xBF\""},
        JsonStringCase{"a lone continuation byte", "a\x80z",
                       "\"a" + kReplacement + "z\""},
        JsonStringCase{"a Latin-1 byte", "caf\xE9", "\"caf" + kReplacement + "\""},
        JsonStringCase{"overlong forms", "\xC0\xAF\xE0\x80\xAF\xF0\x8F\xBF\xBF",
                       "\"" + kReplacement + kReplacement + kReplacement +
                           kReplacement + kReplacement + kReplacement +
                           kReplacement + kReplacement + kReplacement + "\""},
        JsonStringCase{"a surrogate", "\xED\xA0\x80",
                       "\"" + kReplacement + kReplacement + kReplacement + "\""},
        JsonStringCase{"beyond U+10FFFF", "\xF4\x90\x80\x80",
                       "\"" + kReplacement + kReplacement + kReplacement +
                           kReplacement + "\""},
        JsonStringCase{"F5 F6 and F7 leading four-byte forms",
                       "\xF5\x80\x80\x80\xF6\x90\x80\x80\xF7\xBF\xBF\xBF",
                       "\"" + kReplacement + kReplacement + kReplacement +
                           kReplacement + kReplacement + kReplacement +
                           kReplacement + kReplacement + kReplacement +
                           kReplacement + kReplacement + kReplacement + "\""},
        JsonStringCase{"a sequence cut short by the end", "a\xE2\x82",
                       "\"a" + kReplacement + kReplacement + "\""},
        JsonStringCase{"a sequence cut short by a plain byte", "\xE2\x82z",
                       "\"" + kReplacement + kReplacement + "z\""}),
    case_name<JsonStringCase>);

class MapFileTest : public TestFolder {
 protected:
  /// The map that a run with `tracking`'s loads writes for the section from
  /// `grab_start` to `largest_end`, with `fill`, `limit` and `ram_used`.
  std::string map(const LoadTracking& tracking, std::uint32_t grab_start,
                  std::uint32_t largest_end, std::uint8_t fill = 0,
                  std::optional<std::uint32_t> limit = std::nullopt,
                  std::uint32_t ram_used = 0) {
    return map_of(tracking, ImageFacts{grab_start, largest_end, fill, limit,
                                       ram_used, 0});
  }
  /// The map that a run with `tracking`'s loads writes for `facts`.
  std::string map_of(const LoadTracking& tracking, const ImageFacts& facts) {
    DiskWrittenFiles disk;
    // The auto file's name holds a quote, so the maps also show that this name is escaped. The
    // disk is declared first and so outlives the MapFile that is given it.
    MapFile file(path("map.json").c_str(), "a\"uto", "out", disk);
    // The calls go in the order create, write, keep, and each must return 0; the map is read back
    // only after keep.
    EXPECT_EQ(file.create(), 0);
    EXPECT_EQ(0, file.write(tracking, facts));
    EXPECT_EQ(file.keep(), 0);
    return content("map.json");
  }
};

/// Records a load of `length` bytes at `address` in `tracking`.
void record(LoadTracking& tracking, const char* name, std::uint32_t address,
            std::uint32_t length) {
  // Clears the top two bits, so that 0x80000010 and 0xC0000014 become the offsets 0x10 and 0x14 in
  // the same RAM. The full address is passed on as well, since the map shows both.
  std::uint32_t start = address & 0x3FFFFFFF;
  tracking.begin_load(name, address, start, start + length);
  tracking.end_load(stderr);
}

TEST_F(MapFileTest, NamesTheLoadsAndTheRunsOfTheSection) {
  // Load a covers 16 to 24 and b, recorded later, 20 to 22 inside it. The section begins at 18, so
  // a's first two bytes fall outside it, and what is left of a is split around b.
  LoadTracking tracking(OverlapMode::allow, 0x200000, 0);
  record(tracking, "a", 0x80000010, 8);
  record(tracking, "b\n", 0xC0000014, 2);
  // An empty load is listed among the loads but gets no run in the section.
  record(tracking, "e", 0x80000030, 0);
  EXPECT_EQ(map(tracking, 0x12, 0x30, 0xA5, 0x40, 10),
            "{\n"
            "  \"map_version\": 1,\n"
            "  \"auto_file\": \"a\\\"uto\",\n"
            "  \"save_file\": \"out\",\n"
            "  \"grab_start\": 18,\n"
            "  \"largest_end\": 48,\n"
            "  \"fill\": 165,\n"
            "  \"limit\": 64,\n"
            "  \"ram_used\": 10,\n"
            "  \"loads\": [\n"
            "    {\"name\": \"a\", \"address\": 2147483664, \"start\": 16, \"end\": 24},\n"
            "    {\"name\": \"b\\n\", \"address\": 3221225492, \"start\": 20, \"end\": 22},\n"
            "    {\"name\": \"e\", \"address\": 2147483696, \"start\": 48, \"end\": 48}\n"
            "  ],\n"
            "  \"section\": [\n"
            "    {\"start\": 18, \"end\": 20, \"load\": 0},\n"
            "    {\"start\": 20, \"end\": 22, \"load\": 1},\n"
            "    {\"start\": 22, \"end\": 24, \"load\": 0},\n"
            "    {\"start\": 24, \"end\": 48, \"load\": null}\n"
            "  ]\n"
            "}\n");
}

TEST_F(MapFileTest, ANamesSequenceEndsWithTheName) {
  // The names lie back to back in one block: a sequence that the first
  // name cuts short must not be completed by the bytes of the next.
  LoadTracking tracking(OverlapMode::allow, 0x200000, 0);
  // E2 82 AC is one whole character. Split over two names, it must give two replacements at the
  // end of the first and one at the start of the second.
  record(tracking, "a\xE2\x82", 0x80000010, 1);
  // The literal is split because b is a hex digit and would be read as part of the escape.
  record(tracking, "\xAC" "b", 0x80000011, 1);
  std::string written = map(tracking, 0x10, 0x12);
  std::string replacement = "\xEF\xBF\xBD";
  EXPECT_NE(written.find("{\"name\": \"a" + replacement + replacement + "\", "),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("{\"name\": \"" + replacement + "b\", "), std::string::npos)
      << written;
}

TEST_F(MapFileTest, NoLoadsAndAnEmptySection) {
  LoadTracking tracking(OverlapMode::allow, 0x200000, 0);
  // Without a limit the key is left out, not written as null, and an empty list is closed on its
  // own line.
  EXPECT_EQ(map(tracking, 0, 0),
            "{\n"
            "  \"map_version\": 1,\n"
            "  \"auto_file\": \"a\\\"uto\",\n"
            "  \"save_file\": \"out\",\n"
            "  \"grab_start\": 0,\n"
            "  \"largest_end\": 0,\n"
            "  \"fill\": 0,\n"
            "  \"ram_used\": 0,\n"
            "  \"loads\": [],\n"
            "  \"section\": []\n"
            "}\n");
}

TEST_F(MapFileTest, TheCrcsBytesAreARunOfTheirOwn) {
  LoadTracking tracking(OverlapMode::allow, 0x200000, 0);
  record(tracking, "a", 0x80000010, 8);
  record(tracking, "b", 0x80000020, 4);
  // The maps below share this text and the loads; what may come between the two is the crc32_at
  // line. The CRC 0xFFFFFFFF must come out as 4294967295, not as a negative number.
  const std::string head =
      "{\n"
      "  \"map_version\": 1,\n"
      "  \"auto_file\": \"a\\\"uto\",\n"
      "  \"save_file\": \"out\",\n"
      "  \"grab_start\": 16,\n"
      "  \"largest_end\": 36,\n"
      "  \"fill\": 0,\n"
      "  \"ram_used\": 12,\n"
      "  \"crc32\": 4294967295,\n";
  const std::string loads =
      "  \"loads\": [\n"
      "    {\"name\": \"a\", \"address\": 2147483664, \"start\": 16, \"end\": 24},\n"
      "    {\"name\": \"b\", \"address\": 2147483680, \"start\": 32, \"end\": 36}\n"
      "  ],\n";
  // The stamp at 0x1A takes 26 to 30, inside the gap from 24 to 32. It cuts the gap into three
  // runs, which stay apart though the load is null in all three.
  ImageFacts facts{0x10, 0x24, 0, std::nullopt, 12, 12, 0xFFFFFFFFu, 0x1A};
  // In the gap, between bytes that no load wrote either.
  EXPECT_EQ(map_of(tracking, facts),
            head + "  \"crc32_at\": 26,\n" + loads +
                "  \"section\": [\n"
                "    {\"start\": 16, \"end\": 24, \"load\": 0},\n"
                "    {\"start\": 24, \"end\": 26, \"load\": null},\n"
                "    {\"start\": 26, \"end\": 30, \"load\": null},\n"
                "    {\"start\": 30, \"end\": 32, \"load\": null},\n"
                "    {\"start\": 32, \"end\": 36, \"load\": 1}\n"
                "  ]\n"
                "}\n");
  // After the loads, where the section grows by them; the largest end stays.
  facts.crc32_at = 0x24;
  // The last run, 36 to 40, lies past the largest end, which is still given as 36.
  EXPECT_EQ(map_of(tracking, facts),
            head + "  \"crc32_at\": 36,\n" + loads +
                "  \"section\": [\n"
                "    {\"start\": 16, \"end\": 24, \"load\": 0},\n"
                "    {\"start\": 24, \"end\": 32, \"load\": null},\n"
                "    {\"start\": 32, \"end\": 36, \"load\": 1},\n"
                "    {\"start\": 36, \"end\": 40, \"load\": null}\n"
                "  ]\n"
                "}\n");
  // The CRC alone, without a stamp.
  facts.crc32_at = std::nullopt;
  std::string plain = map_of(tracking, facts);
  // The head ends with the crc32 line, so finding the loads joined directly to it shows that no
  // crc32_at line was written.
  EXPECT_NE(plain.find(head + loads), std::string::npos) << plain;
}

TEST_F(MapFileTest, AMapLargerThanOneBlockIsWrittenWhole) {
  LoadTracking tracking(OverlapMode::allow, 0x200000, 0);
  // One-byte loads at the even offsets, each followed by a byte that no load wrote. Loads and gaps
  // alternate, so no two runs can merge, and the section from 0 to 7999 gets 7999 runs.
  for (std::uint32_t i = 0; i < 4000; ++i) record(tracking, "f", 2 * i, 1);
  std::string written = map(tracking, 0, 7999);
  // Guards the test itself: on a map that no longer passed 128 KiB, the checks below would prove
  // little.
  EXPECT_GT(written.size(), 128u * 1024);
  EXPECT_NE(written.find("{\"name\": \"f\", \"address\": 7998, \"start\": 7998, "
                         "\"end\": 7999}\n  ],"),
            std::string::npos);
  // 49 is the length of the text compared. Loads are numbered from 0, so the 4000th is 3999.
  EXPECT_EQ(written.substr(written.size() - 49),
            "{\"start\": 7998, \"end\": 7999, \"load\": 3999}\n  ]\n}\n");
}

}  // namespace
