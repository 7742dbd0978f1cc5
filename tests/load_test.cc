#include "load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "memory_disk.h"

namespace {

/// A console stream whose text the test can read back.
class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  std::FILE* get() { return file_; }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file_))
      text.append(buffer, count);
    return text;
  }

 private:
  std::FILE* file_;
};

class LoadDirectivesTest : public testing::Test {
 protected:
  bool load(const std::vector<LoadDirective>& directives) {
    DirectiveQueue queue = queue_of(directives);
    return load_directives(queue, data_files, *image, data_files.output_file,
                           out.get(), err.get());
  }

  MemoryDataFiles data_files;
  std::optional<RamImage> image = RamImage::obtain();
  CapturedStream out;
  CapturedStream err;
};

TEST_F(LoadDirectivesTest, LoadsEachFileAndReportsIt) {
  data_files.files["prog.bin"].bytes = std::string(0x20000, 'p');
  data_files.files["data.bin"].bytes = "0123456789";
  ASSERT_TRUE(load({{"prog.bin", 0x80010000}, {"data.bin", 0x80090000}}));
  EXPECT_EQ(out.text(),
            "Processing: prog.bin   Address: 0x80010000 Len:0x20000\n"
            "Processing: data.bin   Address: 0x80090000 Len:0xa\n");
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(image->largest_end(), 0x9000Au);
  std::optional<RamImage::Section> section = image->section(0x90000);
  ASSERT_TRUE(section);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(section->bytes),
                        section->length),
            "0123456789");
}

TEST_F(LoadDirectivesTest, EmptyFileRaisesLargestEnd) {
  data_files.files["empty"].bytes = "";
  ASSERT_TRUE(load({{"empty", 0x800A0000}}));
  EXPECT_EQ(out.text(), "Processing: empty   Address: 0x800a0000 Len:0x0\n");
  EXPECT_EQ(image->largest_end(), 0xA0000u);
}

TEST_F(LoadDirectivesTest, MissingFileStopsTheLoads) {
  data_files.files["b"].bytes = "b";
  EXPECT_FALSE(load({{"a\r\nlocal", 0}, {"b", 1}}));
  EXPECT_EQ(out.text(), "Processing: a\r\nlocal -->a\r\nlocal<--\n");
  EXPECT_EQ(err.text(),
            "Error! Can't open data file!\n: No such file or directory\n");
  EXPECT_TRUE(data_files.reads.empty());
}

const FileIdentity kOther{0, 0};
const FileIdentity kOutput{1, 1};

TEST_F(LoadDirectivesTest, OutputFileIsTheOneOnItsVolumeWithItsNumber) {
  // Files on other volumes may have the output file's number, and files on
  // its volume its volume's number: neither is the output file.
  data_files.output_file = {5, 9};
  data_files.files["other volume"] = {"v", {6, 9}};
  data_files.files["other file"] = {"f", {5, 10}};
  data_files.files["swapped"] = {"s", {9, 5}};
  data_files.files["output"] = {"", {5, 9}};
  EXPECT_FALSE(load({{"other volume", 0}, {"other file", 1}, {"swapped", 2},
                     {"output", 3}}));
  EXPECT_EQ(out.text(),
            "Processing: other volume   Address: 0x00000000 Len:0x1\n"
            "Processing: other file   Address: 0x00000001 Len:0x1\n"
            "Processing: swapped   Address: 0x00000002 Len:0x1\n"
            "Processing: output   Address: 0x00000003 Len:0x0\n-->output<--\n");
  EXPECT_EQ(err.text(), "Error! Data file is the output file!\n");
  EXPECT_EQ(data_files.reads,
            (std::vector<std::string>{"other volume", "other file", "swapped"}));
}

struct RefusalCase {
  const char* what;
  MemoryDataFiles::Entry file;
  std::uint32_t address;
  const char* address_line;
  const char* message;
  bool reads;
};

class LoadRefusalTest : public LoadDirectivesTest,
                        public testing::WithParamInterface<RefusalCase> {};

TEST_P(LoadRefusalTest, StopsBeforeLaterFiles) {
  const RefusalCase& c = GetParam();
  data_files.files["f"] = c.file;
  data_files.files["later"].bytes = "x";
  EXPECT_FALSE(load({{"f", c.address}, {"later", 0x80000000}}));
  EXPECT_EQ(out.text(), std::string("Processing: f ") + c.address_line +
                            "-->f<--\n");
  EXPECT_EQ(err.text(), c.message);
  EXPECT_EQ(data_files.reads,
            c.reads ? std::vector<std::string>{"f"} : std::vector<std::string>{});
}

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
