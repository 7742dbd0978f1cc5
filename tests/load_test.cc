/*
 * Runs Loader over queues of directives whose files live in memory, and checks what reaches the
 * RAM image, the two output streams and the load records. LoadDirectivesTest holds the disk, image
 * and streams that a test shares with its loads, and the parameterized fixtures build on it for
 * refusals, overlaps and the limit. A test fills data_files first, then loads, then compares the
 * printed text exactly, so a change in a message's wording or spacing fails here. The list of
 * reads shows how far a load came before it was refused.
 */
#include "load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "captured_stream.h"
#include "case_name.h"
#include "memory_disk.h"

namespace {

/// The options of loads that `tracking` records.
LoadOptions tracked_by(LoadTracking& tracking) {
  LoadOptions options;
  // The options keep a pointer to the caller's tracking, so the tracking has to outlive every load
  // made with them.
  options.tracking = &tracking;
  return options;
}

// The fixture is built anew for each test, so the image starts without earlier loads and the
// streams without earlier text. Within one test, several loads would add to the same ones.
class LoadDirectivesTest : public testing::Test {
 protected:
  // The short form for tests that need no options: it queues the directives in order and returns
  // what load_directives returns, true when none was refused.
  bool load(const std::vector<LoadDirective>& directives) {
    DirectiveQueue queue = queue_of(directives);
    return load(queue, LoadOptions());
  }

  /// Loads the directives of `queue` into `into`, the fixture's image
  /// unless another is given, as `options` ask.
  bool load(DirectiveQueue& queue, const LoadOptions& options,
            RamImage* into = nullptr) {
    // The Loader lives just for this call. The output file's identity is taken from data_files at
    // the time of the call, so a test that changes it must do so before loading.
    return Loader(data_files, into != nullptr ? *into : *image, options)
        .load_directives(queue, data_files.output_file, out.get(), err.get());
  }

  MemoryDataFiles data_files;
  // The image is addressed by offset: a directive's 0x80090000 is offset 0x90000 here.
  std::optional<RamImage> image = RamImage::obtain();
  CapturedStream out;
  CapturedStream err;
};

TEST_F(LoadDirectivesTest, LoadsEachFileAndReportsIt) {
  // 0x20000 bytes are more than one 64 KiB piece, so the first load also covers a file that can't
  // be handled as a single short block.
  data_files.files["prog.bin"].bytes = std::string(0x20000, 'p');
  data_files.files["data.bin"].bytes = "0123456789";
  ASSERT_TRUE(load({{"prog.bin", 0x80010000}, {"data.bin", 0x80090000}}));
  EXPECT_EQ(out.text(),
            "Processing: prog.bin   Address: 0x80010000 Len:0x20000\n"
            "Processing: data.bin   Address: 0x80090000 Len:0xa\n");
  EXPECT_EQ(err.text(), "");
  // The end is one past the last byte loaded: 0x90000 plus the 10 bytes of data.bin gives 0x9000A.
  // The section taken from 0x90000 therefore holds exactly those 10 digits.
  EXPECT_EQ(image->largest_end(), 0x9000Au);
  std::optional<RamImage::Section> section = image->section(0x90000);
  ASSERT_TRUE(section);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(section->bytes),
                        section->length),
            "0123456789");
}

// No byte is written, yet the load's address still counts: offset 0xA0000 plus length 0 becomes
// the largest end.
TEST_F(LoadDirectivesTest, EmptyFileRaisesLargestEnd) {
  data_files.files["empty"].bytes = "";
  ASSERT_TRUE(load({{"empty", 0x800A0000}}));
  EXPECT_EQ(out.text(), "Processing: empty   Address: 0x800a0000 Len:0x0\n");
  EXPECT_EQ(image->largest_end(), 0xA0000u);
}

TEST_F(LoadDirectivesTest, MissingFileStopsTheLoads) {
  data_files.files["b"].bytes = "b";
  // The line break inside the name must come out unchanged, both after Processing and between the
  // arrows. No address is printed, since the file fails to open before its length is known.
  EXPECT_FALSE(load({{"a\r\nlocal", 0}, {"b", 1}}));
  EXPECT_EQ(out.text(), "Processing: a\r\nlocal -->a\r\nlocal<--\n");
  EXPECT_EQ(err.text(),
            "Error! Can't open data file!\n: No such file or directory\n");
  // File b exists and would load, so an empty list shows that the first failure ended the queue.
  EXPECT_TRUE(data_files.reads.empty());
}

const FileIdentity kOther{0, 0};
// The refusal cases leave data_files.output_file as it was built, so this identity has to equal
// that default for the output file case to be recognized, and kOther has to differ from it.
const FileIdentity kOutput{1, 1};

TEST_F(LoadDirectivesTest, OutputFileIsTheOneOnItsVolumeWithItsNumber) {
  // Files on other volumes may have the output file's number, and files on
  // its volume its volume's number: neither is the output file.
  data_files.output_file = {5, 9};
  data_files.files["other volume"] = {"v", {6, 9}};
  data_files.files["other file"] = {"f", {5, 10}};
  // Swapping volume and number gives {9, 5} against {5, 9}, which catches a comparison that pairs
  // the wrong halves.
  data_files.files["swapped"] = {"s", {9, 5}};
  // The output file is empty here, so it is refused for its identity even though there would be
  // nothing to read from it.
  data_files.files["output"] = {"", {5, 9}};
  EXPECT_FALSE(load({{"other volume", 0}, {"other file", 1}, {"swapped", 2},
                     {"output", 3}}));
  EXPECT_EQ(out.text(),
            "Processing: other volume   Address: 0x00000000 Len:0x1\n"
            "Processing: other file   Address: 0x00000001 Len:0x1\n"
            "Processing: swapped   Address: 0x00000002 Len:0x1\n"
            "Processing: output   Address: 0x00000003 Len:0x0\n-->output<--\n");
  EXPECT_EQ(err.text(), "Error! Data file is the output file!\n");
  // The three files before it were read in queue order. The output file is absent because its
  // identity is checked before any read.
  EXPECT_EQ(data_files.reads,
            (std::vector<std::string>{"other volume", "other file", "swapped"}));
}

struct RefusalCase {
  const char* what;
  MemoryDataFiles::Entry file;
  std::uint32_t address;
  // What follows "Processing: f " up to the arrows. It is empty when the length can't be measured,
  // since the Address and Len part needs it; otherwise it starts with two more spaces and ends
  // with a line break.
  const char* address_line;
  const char* message;
  // Whether a read of f was attempted, even if it failed.
  bool reads;
};

class LoadRefusalTest : public LoadDirectivesTest,
                        public testing::WithParamInterface<RefusalCase> {};

TEST_P(LoadRefusalTest, StopsBeforeLaterFiles) {
  const RefusalCase& c = GetParam();
  data_files.files["f"] = c.file;
  // This file would fit at its address and be readable, so its absence from the output and the
  // reads comes from the refusal of f alone.
  data_files.files["later"].bytes = "x";
  EXPECT_FALSE(load({{"f", c.address}, {"later", 0x80000000}}));
  EXPECT_EQ(out.text(), std::string("Processing: f ") + c.address_line +
                            "-->f<--\n");
  EXPECT_EQ(err.text(), c.message);
  EXPECT_EQ(data_files.reads,
            c.reads ? std::vector<std::string>{"f"} : std::vector<std::string>{});
}

// Several cases break more than one rule, so that the message shows which check ran first. The
// output file case also lies outside the image and is neither regular nor readable, yet is refused
// as the output file. Past the image, offset 0x1FFFFF plus 2 bytes ends at 0x200001, one byte too
// far. An empty file at 0x200001 is refused too: having no bytes doesn't excuse an address outside
// RAM.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LoadRefusalTest,
    testing::Values(
        // Entry: bytes, identity, measurable, regular, readable.
        RefusalCase{"unmeasurable", {"abc", kOther, false, true, true},
                    0x80000000, "", "Error! Can't read data file!\n", false},
        // The checks come in this order: the output file, the fit in RAM,
        // the kind of file, the read.
        RefusalCase{"output file", {"abc", kOutput, true, false, false},
                    0x80200001, "  Address: 0x80200001 Len:0x3\n",
                    "Error! Data file is the output file!\n", false},
        RefusalCase{"past the image", {"ab", kOther, true, false, false},
                    0x801FFFFF, "  Address: 0x801fffff Len:0x2\n",
                    "Error! Data file doesn't fit in RAM!\n", false},
        RefusalCase{"outside the image", {"", kOther, true, true, true},
                    0x80200001, "  Address: 0x80200001 Len:0x0\n",
                    "Error! Data file doesn't fit in RAM!\n", false},
        RefusalCase{"not a regular file", {"abc", kOther, true, false, false},
                    0x8000000D, "  Address: 0x8000000d Len:0x3\n",
                    "Error! Can't read data file!\n", false},
        RefusalCase{"unreadable", {"abc", kOther, true, true, false},
                    0x8000000D, "  Address: 0x8000000d Len:0x3\n",
                    "Error! Can't read data file!\n", true}),
    case_name<RefusalCase>);

}  // namespace

namespace {

struct OverlapCase {
  const char* what;
  std::map<std::string, std::string> files;
  std::vector<LoadDirective> directives;
  // Under warn, overlaps are reported and the load goes on. Under error, any shared byte refuses
  // the load, even when the contents agree. Under identical, only runs with differing bytes are
  // reported and refuse the load. Under allow, nothing is reported.
  OverlapMode mode;
  const char* report;
  bool loaded;
  /// How many directives print their Processing lines: all unless one is
  /// refused.
  std::size_t processed = 0;
};

class LoadOverlapTest : public LoadDirectivesTest,
                        public testing::WithParamInterface<OverlapCase> {};

TEST_P(LoadOverlapTest, ReportsEachRunTakenFromOneEarlierLoad) {
  const OverlapCase& c = GetParam();
  for (const auto& [name, bytes] : c.files) data_files.files[name].bytes = bytes;
  // The tracking is sized for the whole image and for as many loads as there are directives, and
  // it must stay alive until the load returns.
  LoadTracking tracking(c.mode, RamImage::kSize, c.directives.size());
  DirectiveQueue queue = queue_of(c.directives);
  EXPECT_EQ(load(queue, tracked_by(tracking)),
            c.loaded);
  EXPECT_EQ(err.text(), c.report);
  // A refused load ends its Processing line and prints nothing more.
  std::string printed = out.text();
  // Other refusals repeat the file's name between arrows; an overlap refusal must not, since its
  // report on the error stream already names both files.
  EXPECT_EQ(printed.find("-->"), std::string::npos);
  // Each line break stands for one directive processed. With three directives and the second
  // refused, the count is 2, which shows that the third was never started.
  EXPECT_EQ(static_cast<std::size_t>(
                std::count(printed.begin(), printed.end(), '\n')),
            c.loaded ? c.directives.size() : c.processed);
}

const std::string k64KiB(0x10000, 'x');
// Takes its string by value, so the caller's copy keeps its bytes. The place must lie within the
// string.
std::string with_byte(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

// Runs are half-open offsets: a at 0x90000 with 8 bytes ends at 0x90008, so b at 0x90006 shares 2
// bytes. A run ends where the earlier owner changes: once b has taken 3 to 5 out of a, a later
// load over 0 to 8 reports a, b and a again. In the long case, 0x1FFFF is the last byte of the
// second 64 KiB, and the counts from the pieces must add up to 1 of 131074. In the identical case,
// c matches b over 4 to 6, so only its run over a is named.
INSTANTIATE_TEST_SUITE_P(
    Overlaps, LoadOverlapTest,
    testing::Values(
        OverlapCase{"partial overlap warned",
                    {{"a", "AAAAAAAA"}, {"b", "BBBB"}},
                    {{"a", 0x80090000}, {"b", 0x80090006}},
                    OverlapMode::warn,
                    "Overlap: b overwrites a from 00090006 to 00090008 (2 of 2 bytes differ)\n",
                    true},
        OverlapCase{"loads that only touch", {{"a", "AAAA"}, {"b", "BBBB"}},
                    {{"a", 0x80090000}, {"b", 0x80090004}}, OverlapMode::error,
                    "", true},
        OverlapCase{"the top-bit alias is one place",
                    {{"a", "AAAA"}, {"b", "ABBA"}},
                    {{"a", 0x00090000}, {"b", 0xC0090000}}, OverlapMode::warn,
                    "Overlap: b overwrites a from 00090000 to 00090004 (2 of 4 bytes differ)\n",
                    true},
        OverlapCase{"a reload of the same file passes identical",
                    {{"a", "AAAA"}}, {{"a", 0x80090000}, {"a", 0x80090000}},
                    OverlapMode::identical, "", true},
        OverlapCase{"a reload of the same file fails error",
                    {{"a", "AAAA"}}, {{"a", 0x80090000}, {"a", 0x80090000}},
                    OverlapMode::error,
                    "Overlap: a overwrites a from 00090000 to 00090004 (0 of 4 bytes differ)\n"
                    "Data files overlap!\n",
                    false, 2},
        OverlapCase{"over two earlier loads and the gap between them",
                    {{"a", "AAAA"}, {"b", "BBBB"}, {"c", "CCCCCCCCCC"}},
                    {{"a", 0x80000000}, {"b", 0x80000008}, {"c", 0x80000002}},
                    OverlapMode::warn,
                    "Overlap: c overwrites a from 00000002 to 00000004 (2 of 2 bytes differ)\n"
                    "Overlap: c overwrites b from 00000008 to 0000000c (4 of 4 bytes differ)\n",
                    true},
        OverlapCase{"over one earlier load already cut in two",
                    {{"a", "AAAAAAAA"}, {"b", "BB"}, {"c", "CCCCCCCC"}},
                    {{"a", 0x80000000}, {"b", 0x80000003}, {"c", 0x80000000}},
                    OverlapMode::warn,
                    "Overlap: b overwrites a from 00000003 to 00000005 (2 of 2 bytes differ)\n"
                    "Overlap: c overwrites a from 00000000 to 00000003 (3 of 3 bytes differ)\n"
                    "Overlap: c overwrites b from 00000003 to 00000005 (2 of 2 bytes differ)\n"
                    "Overlap: c overwrites a from 00000005 to 00000008 (3 of 3 bytes differ)\n",
                    true},
        // Longer than the pieces a load is read in: one run over them.
        OverlapCase{"three pieces' worth differing in one byte is one line",
                    {{"a", k64KiB + k64KiB + "yy"},
                     {"b", with_byte(k64KiB + k64KiB + "yy", 0x1FFFF, 'z')}},
                    {{"a", 0x80010000}, {"b", 0x80010000}},
                    OverlapMode::identical,
                    "Overlap: b overwrites a from 00010000 to 00030002 (1 of 131074 bytes differ)\n"
                    "Data files overlap!\n",
                    false, 2},
        OverlapCase{"a load reaching over a piece's end onto a later owner",
                    {{"a", k64KiB}, {"b", "b"}, {"c", k64KiB + "cc"}},
                    {{"a", 0x80000000}, {"b", 0x80010000}, {"c", 0x80000000}},
                    OverlapMode::warn,
                    "Overlap: c overwrites a from 00000000 to 00010000 (0 of 65536 bytes differ)\n"
                    "Overlap: c overwrites b from 00010000 to 00010001 (1 of 1 bytes differ)\n",
                    true},
        OverlapCase{"an empty file overlaps nothing", {{"a", "AAAA"}, {"e", ""}},
                    {{"a", 0x80000000}, {"e", 0x80000002}}, OverlapMode::error,
                    "", true},
        OverlapCase{"identical names only the runs that differ",
                    {{"a", "AAAA"}, {"b", "BBBB"}, {"c", "ABBB"}},
                    {{"a", 0x80000000}, {"b", 0x80000004}, {"c", 0x80000002}},
                    OverlapMode::identical,
                    "Overlap: c overwrites a from 00000002 to 00000004 (1 of 2 bytes differ)\n"
                    "Data files overlap!\n",
                    false, 3},
        OverlapCase{"allow reports nothing", {{"a", "AAAA"}, {"b", "BBBB"}},
                    {{"a", 0x80000000}, {"b", 0x80000000}}, OverlapMode::allow,
                    "", true},
        OverlapCase{"a refused load ends the loads",
                    {{"a", "AAAA"}, {"b", "BBBB"}, {"c", "CCCC"}},
                    {{"a", 0x80000000}, {"b", 0x80000000}, {"c", 0x80000008}},
                    OverlapMode::error,
                    "Overlap: b overwrites a from 00000000 to 00000004 (4 of 4 bytes differ)\n"
                    "Data files overlap!\n",
                    false, 2}),
    case_name<OverlapCase>);

struct LimitCase {
  const char* what;
  std::vector<LoadDirective> directives;
  // An offset into the image, compared with a load's end: an end equal to the limit passes, a
  // greater one is refused.
  std::uint32_t limit;
  bool loaded;
  const char* out;
  const char* err;
};

class LoadLimitTest : public LoadDirectivesTest,
                      public testing::WithParamInterface<LimitCase> {};

TEST_P(LoadLimitTest, RefusesALoadThatEndsPastTheLimit) {
  const LimitCase& c = GetParam();
  // Every case finds the same three files and picks among them by its directives.
  data_files.files["four"].bytes = "1234";
  data_files.files["empty"].bytes = "";
  data_files.files["big"].bytes = std::string(0x10, 'b');
  LoadOptions options;
  options.limit = c.limit;
  DirectiveQueue queue = queue_of(c.directives);
  EXPECT_EQ(load(queue, options),
            c.loaded);
  EXPECT_EQ(out.text(), c.out);
  EXPECT_EQ(err.text(), c.err);
}

// Offset 0x97FFC plus 4 bytes ends at 0x98000, the limit itself, and passes; one byte higher it
// ends at 0x98001 and is refused, so the second directive never runs. An empty file ends where it
// starts, so at 0x98010 it is 0x10 past. A limit of 0 is a real limit, not the lack of one. The
// last case ends at 0x200008, past both RAM and the limit, and gets only the RAM message.
INSTANTIATE_TEST_SUITE_P(
    Limits, LoadLimitTest,
    testing::Values(
        LimitCase{"a load that ends at the limit fits", {{"four", 0x80097FFC}},
                  0x98000, true,
                  "Processing: four   Address: 0x80097ffc Len:0x4\n", ""},
        LimitCase{"a load a byte past the limit", {{"four", 0xC0097FFD}, {"four", 0}},
                  0x98000, false,
                  "Processing: four   Address: 0xc0097ffd Len:0x4\n-->four<--\n",
                  "Limit: four ends at 00098001, 0x1 bytes past 00098000\n"
                  "Error! Data file passes the limit!\n"},
        LimitCase{"an empty file above the limit", {{"empty", 0x80098010}},
                  0x98000, false,
                  "Processing: empty   Address: 0x80098010 Len:0x0\n-->empty<--\n",
                  "Limit: empty ends at 00098010, 0x10 bytes past 00098000\n"
                  "Error! Data file passes the limit!\n"},
        LimitCase{"an empty file at the limit", {{"empty", 0x98000}}, 0x98000,
                  true, "Processing: empty   Address: 0x00098000 Len:0x0\n", ""},
        LimitCase{"a limit of 0 passes an empty file at 0",
                  {{"empty", 0x40000000}, {"four", 0}}, 0, false,
                  "Processing: empty   Address: 0x40000000 Len:0x0\n"
                  "Processing: four   Address: 0x00000000 Len:0x4\n-->four<--\n",
                  "Limit: four ends at 00000004, 0x4 bytes past 00000000\n"
                  "Error! Data file passes the limit!\n"},
        LimitCase{"the fit in RAM comes first", {{"big", 0x801FFFF8}}, 0x98000,
                  false,
                  "Processing: big   Address: 0x801ffff8 Len:0x10\n-->big<--\n",
                  "Error! Data file doesn't fit in RAM!\n"}),
    case_name<LimitCase>);

TEST_F(LoadDirectivesTest, EachLoadMarksTheBytesItWrote) {
  data_files.files["a"].bytes = "AAAA";
  data_files.files["b"].bytes = "BB";
  data_files.files["empty"].bytes = "";
  LoadedBytes loaded(RamImage::kSize);
  LoadOptions options;
  // The loader marks bytes through this pointer, so the map is declared before the options and
  // outlives the load.
  options.loaded = &loaded;
  DirectiveQueue queue = queue_of(
      {{"a", 0x80000010}, {"b", 0xC0000012}, {"empty", 0x20}, {"b", 0x30}});
  ASSERT_TRUE(load(queue, options));
  // The lengths add up to 8, but b's first load covers 0x12 to 0x14, which a had already marked. A
  // byte counts once, so 4 from a and 2 at 0x30 make 6; the empty file marks nothing.
  EXPECT_EQ(loaded.count(0, RamImage::kSize), 6u);
  EXPECT_EQ(loaded.count(0x10, 0x14), 4u);
  EXPECT_EQ(loaded.count(0x30, 0x32), 2u);
}

TEST_F(LoadDirectivesTest, ADataFolderHoldsTheRelativeNamesAlone) {
  data_files.files["fw/a.bin"].bytes = "AAAA";
  data_files.files["/abs.bin"].bytes = "BB";
  // A decoy under the bare name: were the folder ignored, its 12 bytes would show as Len:0xc
  // instead of 0x4.
  data_files.files["a.bin"].bytes = "not this one";
  LoadTracking tracking(OverlapMode::warn, RamImage::kSize, 2);
  LoadOptions options = tracked_by(tracking);
  options.data_folder = "fw";
  DirectiveQueue queue = queue_of({{"a.bin", 0x80000000}, {"/abs.bin", 0x80000002}});
  ASSERT_TRUE(load(queue, options));
  // The lines and the records keep the names as the auto file gives them.
  EXPECT_EQ(out.text(),
            "Processing: a.bin   Address: 0x80000000 Len:0x4\n"
            "Processing: /abs.bin   Address: 0x80000002 Len:0x2\n");
  EXPECT_EQ(err.text(),
            "Overlap: /abs.bin overwrites a.bin from 00000002 to 00000004 (2 of 2 bytes differ)\n");
  // The folder is used for opening the file and isn't stored in the history, so reports built from
  // it match the auto file's names.
  EXPECT_EQ(tracking.history().name(0), "a.bin");
  // The relative name was joined to the folder, while the absolute one was used as it stands.
  EXPECT_EQ(data_files.reads, (std::vector<std::string>{"fw/a.bin", "/abs.bin"}));
}

TEST_F(LoadDirectivesTest, ADataFolderKeepsTheNameInTheRefusal) {
  LoadOptions options;
  // With a folder set, a failed open adds the Looked for line; the missing file test above,
  // without one, expects no such line.
  options.data_folder = "fw";
  DirectiveQueue queue = queue_of({{"missing.bin", 0x80000000}});
  EXPECT_FALSE(load(queue, options));
  EXPECT_EQ(out.text(), "Processing: missing.bin -->missing.bin<--\n");
  // The reason is followed by the name that was looked for.
  EXPECT_EQ(err.text(),
            "Error! Can't open data file!\n: No such file or directory\n"
            "Looked for: fw/missing.bin\n");
}

TEST_F(LoadDirectivesTest, AReadThatFailsIsRefusedWhetherOrNotItIsInPieces) {
  data_files.files["a"].bytes = "AAAA";
  // The file can be measured and is a regular file, so it passes the earlier checks and fails only
  // once its bytes are read.
  data_files.files["bad"] = {"BBBB", kOther, true, true, false};
  for (OverlapMode mode : {OverlapMode::allow, OverlapMode::warn}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Each mode gets its own image and streams. The fixture's would carry the first mode's text
    // into the second comparison.
    std::optional<RamImage> fresh = RamImage::obtain();
    LoadTracking tracking(mode, RamImage::kSize, 2);
    CapturedStream run_out;
    CapturedStream run_err;
    DirectiveQueue queue = queue_of({{"a", 0x80000000}, {"bad", 0x80000002}});
    EXPECT_FALSE(Loader(data_files, *fresh, tracked_by(tracking))
                     .load_directives(queue, data_files.output_file,
                                      run_out.get(), run_err.get()));
    EXPECT_EQ(run_out.text(),
              "Processing: a   Address: 0x80000000 Len:0x4\n"
              "Processing: bad   Address: 0x80000002 Len:0x4\n-->bad<--\n");
    // The bad file would overlap the last 2 bytes of a, but under warn no overlap is reported,
    // because the bytes to compare never arrived.
    EXPECT_EQ(run_err.text(), "Error! Can't read data file!\n");
  }
}

TEST_F(LoadDirectivesTest, TrackingRecordsEachLoadAndTheBytesItWrote) {
  data_files.files["a"].bytes = "AAAA";
  data_files.files["b"].bytes = "BB";
  // The records must be the same in both modes: allow silences the reports but still keeps the
  // history and the owners.
  for (OverlapMode mode : {OverlapMode::allow, OverlapMode::warn}) {
    std::optional<RamImage> fresh = RamImage::obtain();
    LoadTracking tracking(mode, RamImage::kSize, 2);
    DirectiveQueue queue = queue_of({{"a", 0xC0000010}, {"b", 0x00000011}});
    ASSERT_TRUE(load(queue, tracked_by(tracking), &*fresh));
    const LoadHistory& history = tracking.history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history.name(0), "a");
    // The history keeps the address as the directive gave it, top bits included, while start and
    // end are offsets into the image.
    EXPECT_EQ(history[0].address, 0xC0000010u);
    EXPECT_EQ(history[0].start, 0x10u);
    EXPECT_EQ(history[0].end, 0x14u);
    EXPECT_EQ(history.name(1), "b");
    EXPECT_EQ(history[1].start, 0x11u);
    std::string owners;
    // Each run is written as its length followed by its load's number, or a dash where no load
    // wrote. The first load keeps 0x10 and 0x13, the second takes 0x11 to 0x13, and 0x14 has no
    // owner, which gives "10 21 10 1-".
    tracking.owners().for_each_run(0x10, 0x15, [&](const ByteOwners::Run& run) {
      owners += std::to_string(run.end - run.start) +
                (run.load ? std::to_string(*run.load) : "-") + " ";
    });
    EXPECT_EQ(owners, "10 21 10 1- ");
    std::optional<RamImage::Section> section = fresh->section(0x10);
    // The image must agree with the owners: A, then the two bytes of b, then A. The section is 4
    // bytes long because the largest end stays at 0x14.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(section->bytes),
                          section->length),
              "ABBA");
  }
}

}  // namespace
