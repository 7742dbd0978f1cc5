#include "auto_scan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

std::vector<Found> scan(std::string text) {
  std::vector<Found> found;
  DirectiveScanner scanner(reinterpret_cast<unsigned char*>(text.data()),
                           text.size());
  while (std::optional<LoadDirective> directive = scanner.next())
    found.push_back({directive->name, directive->address});
  return found;
}

struct ScanCase {
  const char* what;
  std::string text;
  std::vector<Found> found;
};

/// Names a test case after its `what`, so that a failure says which it is.
template <typename Case>
std::string test_name(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class DirectiveScannerTest : public testing::TestWithParam<ScanCase> {};

TEST_P(DirectiveScannerTest, FindsDirectives) {
  EXPECT_EQ(scan(GetParam().text), GetParam().found) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DirectiveScannerTest,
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
        ScanCase{"address ended by a lone line feed", "local dload a 10\nx",
                 {{"a", 0x10}}},
        ScanCase{"address ended by a carriage return", "local dload a 10\rx",
                 {{"a", 0x10}}},
        ScanCase{"address ended by a blank", "local dload a 10 x",
                 {{"a", 0x10}}},
        ScanCase{"address ended by the end of the text", "local dload a 10",
                 {{"a", 0x10}}},
        ScanCase{"address not ended by a tab", "local dload a 1\t\n",
                 {{"a", 16u - 78u}}},
        ScanCase{"two blanks before the address", "local dload a  10\n",
                 {{"a", 0}}},
        ScanCase{"name runs to the end of the text", "local dload abc",
                 {{"abc", 0}}},
        ScanCase{"keyword at the very end", "local dload ", {{"", 0}}},
        // The blank behind a name turns into a NUL, so the keyword that
        // this name is the start of no longer matches...
        ScanCase{"name that starts a keyword", "local dload local dload b 2\n",
                 {{"local", 0xE68AD}}},  // "dload" read as hex
        // ...while one in the address field still does.
        ScanCase{"keyword in the address field",
                 "local dload a local dload b 2\n",
                 {{"a", 0x168CB5}, {"b", 2}}}),  // "local" read as hex
    test_name<ScanCase>);

TEST(DirectiveScannerTest, TerminatesNamesInTheText) {
  std::string text = "local dload a 1\n";
  DirectiveScanner scanner(reinterpret_cast<unsigned char*>(text.data()),
                           text.size());
  ASSERT_TRUE(scanner.next());
  EXPECT_EQ(text, std::string("local dload a\0" "1\n", 16));
}

/// Data files held in memory, in place of the disk.
class MemoryDataFiles : public DataFileOpener {
 public:
  struct Entry {
    std::string bytes;
    bool is_output_file = false;
    bool measurable = true;
    bool readable = true;
  };
  std::map<std::string, Entry> files;
  std::vector<std::string> reads;

  std::unique_ptr<DataFile> open(const char* name) override {
    auto found = files.find(name);
    if (found == files.end()) {
      errno = ENOENT;
      return nullptr;
    }
    return std::make_unique<File>(*this, found->first, found->second);
  }

 private:
  class File : public DataFile {
   public:
    File(MemoryDataFiles& owner, const std::string& name, const Entry& entry)
        : owner_(owner), name_(name), entry_(entry) {}
    std::optional<std::uint64_t> length() override {
      if (!entry_.measurable) return std::nullopt;
      return entry_.bytes.size();
    }
    bool is_output_file() override { return entry_.is_output_file; }
    bool read_exactly(unsigned char* destination, std::size_t count) override {
      owner_.reads.push_back(name_);
      if (!entry_.readable || count != entry_.bytes.size()) return false;
      std::memcpy(destination, entry_.bytes.data(), count);
      return true;
    }

   private:
    MemoryDataFiles& owner_;
    std::string name_;
    const Entry& entry_;
  };
};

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
  bool load(std::string text) {
    return load_directives(reinterpret_cast<unsigned char*>(text.data()),
                           text.size(), data_files, *image, out.get(),
                           err.get());
  }

  MemoryDataFiles data_files;
  std::optional<RamImage> image = RamImage::obtain();
  CapturedStream out;
  CapturedStream err;
};

TEST_F(LoadDirectivesTest, LoadsEachFileAndReportsIt) {
  data_files.files["prog.bin"].bytes = std::string(0x20000, 'p');
  data_files.files["data.bin"].bytes = "0123456789";
  ASSERT_TRUE(load("local dload prog.bin 80010000\r\n"
                   "local dload data.bin 80090000\r\n"));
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
  ASSERT_TRUE(load("local dload empty 800A0000\n"));
  EXPECT_EQ(out.text(), "Processing: empty   Address: 0x800a0000 Len:0x0\n");
  EXPECT_EQ(image->largest_end(), 0xA0000u);
}

TEST_F(LoadDirectivesTest, MissingFileEndsTheScan) {
  data_files.files["b"].bytes = "b";
  EXPECT_FALSE(load("local dload a\r\nlocal dload b 1\n"));
  EXPECT_EQ(out.text(), "Processing: a\r\nlocal -->a\r\nlocal<--\n");
  EXPECT_EQ(err.text(),
            "Error! Can't open data file!\n: No such file or directory\n");
  EXPECT_TRUE(data_files.reads.empty());
}

struct RefusalCase {
  const char* what;
  MemoryDataFiles::Entry file;
  const char* address;
  const char* address_line;
  const char* message;
  bool reads;
};

class LoadRefusalTest : public LoadDirectivesTest,
                        public testing::WithParamInterface<RefusalCase> {};

TEST_P(LoadRefusalTest, EndsTheScanBeforeLaterFiles) {
  const RefusalCase& c = GetParam();
  data_files.files["f"] = c.file;
  data_files.files["later"].bytes = "x";
  EXPECT_FALSE(load(std::string("local dload f ") + c.address +
                    "\nlocal dload later 80000000\n"));
  EXPECT_EQ(out.text(), std::string("Processing: f ") + c.address_line +
                            "-->f<--\n");
  EXPECT_EQ(err.text(), c.message);
  EXPECT_EQ(data_files.reads,
            c.reads ? std::vector<std::string>{"f"} : std::vector<std::string>{});
  EXPECT_EQ(image->largest_end(), c.reads ? 0x10u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, LoadRefusalTest,
    testing::Values(
        RefusalCase{"unmeasurable", {"abc", false, false, true}, "80000000", "",
                    "Error! Can't read data file!\n", false},
        RefusalCase{"output file", {"abc", true, true, true}, "80000000",
                    "  Address: 0x80000000 Len:0x3\n",
                    "Error! Data file is the output file!\n", false},
        RefusalCase{"past the image", {"ab", false, true, true}, "801FFFFF",
                    "  Address: 0x801fffff Len:0x2\n",
                    "Error! Data file doesn't fit in RAM!\n", false},
        RefusalCase{"outside the image", {"", false, true, true}, "80200001",
                    "  Address: 0x80200001 Len:0x0\n",
                    "Error! Data file doesn't fit in RAM!\n", false},
        RefusalCase{"unreadable", {"abc", false, true, false}, "8000000D",
                    "  Address: 0x8000000d Len:0x3\n",
                    "Error! Can't read data file!\n", true}),
    test_name<RefusalCase>);

}  // namespace
