// The auto file's text on POSIX systems: the rule that chooses between
// mapping and reading, and the text that the system shows by it, mapped or
// read, from files in each state that the page cache may hold them in.

#include "mapped_auto_text_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "auto_scan.h"
#include "case_name.h"
#include "directive_queue.h"
#include "system.h"
#include "test_folder.h"

namespace {

// The rule, apart from any page cache

struct FaultsCase {
  const char* what;
  FaultsCounted counted;
  long faults;
  bool large_pages;
};

class FaultsTest : public testing::TestWithParam<FaultsCase> {};

TEST_P(FaultsTest, OnlyTheFaultsOfLargePagesKeepTheTextMapped) {
  EXPECT_EQ(shows_large_pages(GetParam().counted, GetParam().faults),
            GetParam().large_pages);
}

// A probe touches two pages half a window apart: one fault maps both only
// where one page holds them. A whole window in 2 MiB pages takes a fault or
// two as it is scanned, one in 1 MiB folios takes two, one in 4 KiB pages
// 512.
INSTANTIATE_TEST_SUITE_P(
    MappedWindows, FaultsTest,
    testing::Values(
        FaultsCase{"a probe of pages already mapped", FaultsCounted::kByProbe, 0, true},
        FaultsCase{"a probe of one large page", FaultsCounted::kByProbe, 1, true},
        FaultsCase{"a probe of two pages", FaultsCounted::kByProbe, 2, false},
        FaultsCase{"a probe of small pages", FaultsCounted::kByProbe, 16, false},
        FaultsCase{"faults that cant be counted", FaultsCounted::kOverScan, 0, true},
        FaultsCase{"a window in large pages", FaultsCounted::kOverScan, 1, true},
        FaultsCase{"a window at the most for large pages", FaultsCounted::kOverScan, 4, true},
        FaultsCase{"a window in pages a little small", FaultsCounted::kOverScan, 5, false},
        FaultsCase{"a window in small pages", FaultsCounted::kOverScan, 512, false}),
    case_name<FaultsCase>);

TEST(MappedWindowTest, AWindowStartsAtAMultipleOfItsSizeAndShowsTheRescannedTailBehind) {
  // Only a window cut short by the file's end is mapped without a probe.
  constexpr std::uint64_t kWindow = kMappedWindow;
  constexpr std::uint64_t kTail = TextSource::kRescannedTail;
  struct Case {
    const char* what;
    std::uint64_t place, length;
    MappedWindow expected;
    bool is_short;
  };
  const Case cases[] = {
      {"the first window", 0, 10 * kWindow, {0, kWindow + kTail, false}, false},
      {"from within the first", kWindow - kTail, 10 * kWindow,
       {0, kWindow + kTail, false}, false},
      {"the next one, from its start", kWindow, 10 * kWindow,
       {kWindow, 2 * kWindow + kTail, false}, false},
      {"from within a later one", 3 * kWindow + 12345, 10 * kWindow,
       {3 * kWindow, 4 * kWindow + kTail, false}, false},
      {"the last, short", 9 * kWindow + 1, 9 * kWindow + 100,
       {9 * kWindow, 9 * kWindow + 100, true}, true},
      {"the last, as long as a window", 0, kWindow, {0, kWindow, true}, true},
      {"the last, a byte longer", 0, kWindow + 1, {0, kWindow + 1, true}, false},
      {"the last, with the whole tail", 0, kWindow + kTail,
       {0, kWindow + kTail, true}, false},
  };
  for (const Case& c : cases) {
    MappedWindow window = window_showing(c.place, c.length);
    EXPECT_EQ(window.start, c.expected.start) << c.what;
    EXPECT_EQ(window.end, c.expected.end) << c.what;
    EXPECT_EQ(window.reaches_end, c.expected.reaches_end) << c.what;
    EXPECT_EQ(window.is_short(), c.is_short) << c.what;
  }
}

// The text, from files

/// Files in a folder of the test's own.
class MappedAutoTextTest : public TestFolder {};

/// What follows the text when a read or a view that fails with
/// `error_number` ends it.
std::string ended_by(int error_number) {
  return error_number == 0 ? "" : " and then error " + std::to_string(error_number);
}

/// The whole text of `source`, taken as the scan takes it: view after
/// view where it shows its text in place, else read after read.
std::string whole_text(TextSource& source) {
  std::string text;
  TextView view = source.view(0);
  if (view.bytes == nullptr) {
    unsigned char buffer[4096];
    for (;;) {
      TextRead read = source.read(buffer, sizeof buffer);
      if (read.count == 0) return text + ended_by(read.error);
      text.append(reinterpret_cast<char*>(buffer), read.count);
    }
  }
  // Each view is asked from the bytes that the scan looks at again, as the
  // scan asks it, and must show them as they were.
  std::size_t place = 0;
  for (;;) {
    std::size_t known = text.size() - place;
    if (view.count <= known) return text + ended_by(view.error);
    if (std::memcmp(view.bytes, text.data() + place, known) != 0)
      return text + " and then other bytes again";
    text.append(reinterpret_cast<const char*>(view.bytes) + known,
                view.count - known);
    place = text.size() - std::min(text.size(), TextSource::kRescannedTail);
    view = source.view(place);
  }
}

TEST_F(MappedAutoTextTest, AFileThatSaysItIsEmptyIsRead) {
  // The kernel's own files in /proc say they are empty, and are not.
  const char* name = "/proc/self/cmdline";
  struct stat status;
  if (stat(name, &status) != 0 || status.st_size != 0)
    GTEST_SKIP() << "no " << name << " that says it is empty";
  std::ifstream file(name, std::ios::binary);
  std::string expected(std::istreambuf_iterator<char>(file), {});
  ASSERT_FALSE(expected.empty());
  int descriptor = open_for_reading(name).value;
  ASSERT_NE(descriptor, -1);
  opened_.push_back(descriptor);
  std::unique_ptr<TextSource> text = open_auto_text(descriptor);
  EXPECT_EQ(whole_text(*text), expected);
}

TEST_F(MappedAutoTextTest, AFileThatCantBeMappedIsRead) {
  // The kernel's files in /sys are regular, and their file system maps
  // none of them.
  const char* name = "/sys/devices/system/cpu/possible";
  int descriptor = open_for_reading(name).value;
  if (descriptor == -1) GTEST_SKIP() << "no " << name;
  opened_.push_back(descriptor);
  void* mapped = mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (mapped != MAP_FAILED) {
    munmap(mapped, 1);
    GTEST_SKIP() << name << " can be mapped here";
  }
  std::ifstream file(name, std::ios::binary);
  std::string expected(std::istreambuf_iterator<char>(file), {});
  ASSERT_FALSE(expected.empty());
  std::unique_ptr<TextSource> text = open_auto_text(descriptor);
  EXPECT_EQ(whole_text(*text), expected);
}

/// A source that appends `addition` to the file `name` when it is asked
/// for its second view.
class GrowingText : public TextSource {
 public:
  GrowingText(TextSource& text, std::string name, std::string addition)
      : text_(text), name_(std::move(name)), addition_(std::move(addition)) {}
  TextRead read(unsigned char* destination, std::size_t capacity) override {
    return text_.read(destination, capacity);
  }
  TextView view(std::uint64_t place) override {
    if (++views_ == 2) std::ofstream(name_, std::ios::app) << addition_;
    return text_.view(place);
  }

 private:
  TextSource& text_;
  std::string name_;
  std::string addition_;
  int views_ = 0;
};

/// `text` behind enough other text that the file holding it is mapped.
std::string mapped_text(const std::string& text) {
  return std::string(kAutoFileReadWhole, 'x') + "\n" + text;
}

TEST_F(MappedAutoTextTest, AShortFileIsReadAndALongerOneMapped) {
  // Mapping a short file would cost more calls than reading it does.
  struct Case {
    const char* what;
    std::size_t length;
    bool mapped;
  };
  for (const Case& c :
       {Case{"one line", 20, false},
        Case{"a byte short", kAutoFileReadWhole - 1, false},
        Case{"just long enough", kAutoFileReadWhole, true}}) {
    std::string text(c.length, 'x');
    put("auto", text);
    std::unique_ptr<TextSource> source = open_auto_text(open_file("auto"));
    EXPECT_EQ(source->view(0).bytes != nullptr, c.mapped) << c.what;
    EXPECT_TRUE(whole_text(*source) == text) << c.what;
  }
}

TEST_F(MappedAutoTextTest, AFileThatGrowsWhileItIsScannedIsScannedToItsNewEnd) {
  put("auto", mapped_text("local dload a.bin 1\n"));
  std::unique_ptr<TextSource> text = open_auto_text(open_file("auto"));
  GrowingText growing(*text, path("auto"), "local dload b.bin 2\n");
  DirectiveQueue directives;
  ScannedText scanned = scan_directives(growing, directives);
  EXPECT_EQ(scanned.directives, 2u);
  EXPECT_EQ(scanned.error, 0);
}

/// Writes `content` to `name` in writes of `piece` bytes.
void write_in_pieces(const std::string& name, const std::string& content,
                     std::size_t piece) {
  int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_NE(descriptor, -1);
  for (std::size_t done = 0; done < content.size(); done += piece)
    ASSERT_EQ(write(descriptor, content.data() + done,
                    std::min(piece, content.size() - done)),
              static_cast<ssize_t>(std::min(piece, content.size() - done)));
  ASSERT_EQ(close(descriptor), 0);
}

/// Whether `address` lies in a mapping of a file, as /proc/self/maps tells.
bool in_a_mapped_file(const void* address) {
  std::ifstream maps("/proc/self/maps");
  auto wanted = reinterpret_cast<std::uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::string permissions, offset, device;
    unsigned long inode = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> begin >> dash >> end >> permissions >> offset >>
            device >> std::dec >> inode &&
        wanted >= begin && wanted < end)
      return inode != 0;
  }
  return false;
}

/// Whether the 2 MiB at `offset` of the file open as `descriptor`, mapped,
/// take one fault for their first page and the one 1 MiB on; touched
/// without the address sanitizer's check, whose own memory would fault too.
#if defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
bool takes_one_fault(int descriptor, off_t offset = 0) {
  constexpr std::size_t kWindow = 2u << 20;
  void* mapped = mmap(nullptr, kWindow, PROT_READ, MAP_PRIVATE, descriptor, offset);
  if (mapped == MAP_FAILED) return false;
  auto faults = [] {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  };
  long before = faults();
  const auto* bytes = static_cast<const volatile unsigned char*>(mapped);
  static_cast<void>(bytes[0]);
  static_cast<void>(bytes[kWindow / 2]);
  long taken = faults() - before;
  munmap(mapped, kWindow);
  return taken <= 1;
}

TEST_F(MappedAutoTextTest, TheTextIsMappedWhereThePageCacheHoldsItInLargePages) {
  // Written in one write, the text lies in the page cache's large pages
  // where the file system has them, and a window of it is mapped; written
  // 4 KiB at a time, it lies in small ones, and is read. A window of the
  // first kind takes one fault for its first page and the one half a
  // window on.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator's mappings are its own";
  std::string text(8u << 20, 'x');
  for (std::size_t piece : {text.size(), std::size_t{4096}}) {
    write_in_pieces(path("auto"), text, piece);
    std::unique_ptr<TextSource> source = open_auto_text(open_file("auto"));
    TextView view = source->view(0);
    ASSERT_NE(view.bytes, nullptr);
    bool mapped = in_a_mapped_file(view.bytes);
    if (piece == 4096) {
      EXPECT_FALSE(mapped) << "written in pieces of " << piece;
    } else {
      EXPECT_EQ(mapped, takes_one_fault(open_file("auto")))
          << "written in one piece";
    }
    EXPECT_TRUE(whole_text(*source) == text) << piece;
  }
}

TEST_F(MappedAutoTextTest, ATextInLargePagesAfterSmallOnesIsMappedThere) {
  // A file read back from the disk lies in small pages at first, where
  // the readahead starts small, and in large ones after: once the text is
  // read, a window further on is mapped again to look, and the part in
  // large pages is mapped.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator's mappings are its own";
  constexpr std::size_t kSmall = 8u << 20, kLarge = 24u << 20;
  std::string text(kSmall + kLarge, 'x');
  write_in_pieces(path("auto"), text.substr(0, kSmall), 4096);
  int appending = open(path("auto").c_str(), O_WRONLY | O_APPEND);
  ASSERT_NE(appending, -1);
  ASSERT_EQ(write(appending, text.data() + kSmall, kLarge),
            static_cast<ssize_t>(kLarge));
  ASSERT_EQ(close(appending), 0);
  int descriptor = open_file("auto");
  bool small_pages = !takes_one_fault(descriptor);
  bool large_pages = takes_one_fault(descriptor, kSmall + (8u << 20));
  std::unique_ptr<TextSource> source = open_auto_text(descriptor);
  std::size_t first_mapped = text.size();
  std::size_t place = 0;
  for (TextView view = source->view(0); !view.reaches_end;
       view = source->view(place)) {
    ASSERT_GT(view.count, TextSource::kRescannedTail);
    if (first_mapped == text.size() && in_a_mapped_file(view.bytes))
      first_mapped = place;
    place += view.count - TextSource::kRescannedTail;
  }
  if (small_pages) {
    EXPECT_GE(first_mapped, kSmall / 2) << "the small pages are read";
  }
  if (large_pages) {
    EXPECT_LT(first_mapped, text.size() - (8u << 20))
        << "the large pages are mapped";
  }
}

TEST_F(MappedAutoTextTest, AFileJustWrittenIsShownWholeWhicheverWayItIsTaken) {
  // Written in one piece, a file often lies in large pages, and is mapped;
  // written 4 KiB at a time, in small ones, which the text reads instead,
  // window after window, mapping one again now and then to look, and
  // reading on from the place the scan asks for. Each line gives its own
  // place, so that a byte shown from the wrong place shows.
  std::string written;
  constexpr std::size_t kLines = (40u << 20) / 16;
  written.reserve(kLines * 16);
  char line[17];
  for (std::size_t n = 0; n < kLines; ++n) {
    std::snprintf(line, sizeof line, "%015zx\n", n * 16);
    written.append(line, 16);
  }
  for (std::size_t piece : {written.size(), std::size_t{4096}}) {
    write_in_pieces(path("auto"), written, piece);
    std::unique_ptr<TextSource> text = open_auto_text(open_file("auto"));
    EXPECT_TRUE(whole_text(*text) == written) << "written in pieces of " << piece;
  }
}

TEST_F(MappedAutoTextTest, OneMappedAutoTextAtATime) {
  // The bus-error handler serves one window: a second text is read, and
  // once the first is gone the next is mapped again.
  put("first", mapped_text("local dload a.bin 1\n"));
  put("second", mapped_text("local dload b.bin 2\n"));
  std::unique_ptr<TextSource> first = open_auto_text(open_file("first"));
  EXPECT_NE(first->view(0).bytes, nullptr);
  std::unique_ptr<TextSource> second = open_auto_text(open_file("second"));
  EXPECT_EQ(second->view(0).bytes, nullptr);
  EXPECT_TRUE(whole_text(*second) == mapped_text("local dload b.bin 2\n"));
  EXPECT_TRUE(whole_text(*first) == mapped_text("local dload a.bin 1\n"));
  first.reset();
  std::unique_ptr<TextSource> third = open_auto_text(open_file("first"));
  EXPECT_NE(third->view(0).bytes, nullptr);
}

TEST_F(MappedAutoTextTest, AFileThatShrinksUnderItsWindowFailsTheRead) {
  // The pages the file lost read as zeros, and the next view fails as a
  // read would.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator may not deliver the bus error as the system does";
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Long enough to be mapped.
  std::size_t length = kAutoFileReadWhole + 2 * page;
  put("auto", std::string(length, 'x'));
  std::unique_ptr<TextSource> text = open_auto_text(open_file("auto"));
  TextView view = text->view(0);
  ASSERT_EQ(view.count, length);
  ASSERT_EQ(truncate(path("auto").c_str(), static_cast<off_t>(page)), 0);
  EXPECT_EQ(view.bytes[0], 'x');
  EXPECT_EQ(view.bytes[2 * page], 0);
  TextView after = text->view(length);
  EXPECT_EQ(after.count, 0u);
  EXPECT_TRUE(after.reaches_end);
  EXPECT_EQ(after.error, EIO);
}

/// Shows the auto text of `name`, four pages, truncates the file to one, and
/// touches the lost pages, each at a later byte before its first; ends the
/// process with 0 when they read as zeros and the first page as it was.
/// Four pages at least, and long enough to be mapped.
std::size_t lost_pages_file_length() {
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return std::max<std::size_t>(4 * page, kAutoFileReadWhole);
}

void touch_lost_pages(int descriptor, const std::string& name) {
  alarm(30);
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::unique_ptr<TextSource> text = open_auto_text(descriptor);
  TextView view = text->view(0);
  if (view.count != lost_pages_file_length()) std::exit(2);
  if (truncate(name.c_str(), static_cast<off_t>(page)) != 0) std::exit(3);
  const std::size_t touched[] = {2 * page + page / 2, 2 * page,
                                 3 * page + page - 1, page + 1};
  for (std::size_t place : touched)
    if (view.bytes[place] != 0) std::exit(4);
  std::exit(view.bytes[page - 1] == 'x' ? 0 : 5);
}

TEST_F(MappedAutoTextTest, TheZeroPageTakesThePlaceOfThePageThatFaulted) {
  // The page of zeros must be put where the touched byte is, or the fault
  // would repeat, until the alarm ended the process.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator may not deliver the bus error as the system does";
  put("auto", std::string(lost_pages_file_length(), 'x'));
  EXPECT_EXIT(touch_lost_pages(open_file("auto"), path("auto")),
              testing::ExitedWithCode(0), "");
}

/// Touches a page of a mapped file that the file no longer has, outside
/// any auto text's window.
void fault_outside_the_window(const std::string& name) {
  int descriptor = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (descriptor == -1 || ftruncate(descriptor, static_cast<off_t>(page)) != 0)
    return;
  void* mapped = mmap(nullptr, page, PROT_READ, MAP_SHARED, descriptor, 0);
  if (mapped == MAP_FAILED || ftruncate(descriptor, 0) != 0) return;
  static_cast<void>(*static_cast<volatile const unsigned char*>(mapped));
}

TEST_F(MappedAutoTextTest, ABusErrorNotOfTheWindowEndsTheProcess) {
  // Under the system's default action, as it would without a mapped auto
  // text: a fault that repeated instead would hold the process, until the
  // alarm ended it by another signal.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator may not deliver the bus error as the system does";
  put("auto", mapped_text("local dload a.bin 1\n"));
  std::string other = path("other");
  struct Case {
    const char* what;
    void (*bus_error)(const std::string& other);
  };
  for (const Case& c :
       {Case{"a fault elsewhere", fault_outside_the_window},
        Case{"a signal sent", [](const std::string&) { raise(SIGBUS); }}}) {
    EXPECT_EXIT(
        {
          alarm(30);
          // The sanitizers' runtime has a handler of its own.
          signal(SIGBUS, SIG_DFL);
          std::unique_ptr<TextSource> text = open_auto_text(open_file("auto"));
          if (text->view(0).bytes == nullptr) std::exit(2);
          c.bus_error(other);
          std::exit(3);
        },
        testing::KilledBySignal(SIGBUS), "")
        << c.what;
  }
}

}  // namespace
