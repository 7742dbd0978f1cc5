// The system layer on POSIX systems, through its own interface: what it
// tells of files, the files it makes and cuts, the mapped auto text and the
// image's memory.

#include "system.h"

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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "auto_scan.h"
#include "case_name.h"
#include "dependency_file.h"
#include "directive_queue.h"
#include "ram_image.h"
#include "test_folder.h"
#include "disk_files.h"

namespace {

/// Files in a folder of the test's own; its helpers are open to the cases'
/// own functions.
class SystemTest : public TestFolder {
 public:
  void TearDown() override {
    for (int descriptor : opened_) close(descriptor);
    TestFolder::TearDown();
  }

  void append(const std::string& name, const std::string& content) {
    std::ofstream(path(name), std::ios::binary | std::ios::app) << content;
  }
  /// Opens `name` for reading, to be closed when the test ends.
  int open_file(const std::string& name) {
    int descriptor = open_for_reading(path(name).c_str()).value;
    if (descriptor != -1) opened_.push_back(descriptor);
    return descriptor;
  }
  mode_t mode_of(const std::string& name) {
    struct stat status;
    if (stat(path(name).c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
  }

  std::vector<int> opened_;
};

// Files

TEST_F(SystemTest, FileFactsTellARegularFileFromOtherFiles) {
  put("file", "abcde");
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  opened_.insert(opened_.end(), pipe_ends, pipe_ends + 2);
  ASSERT_EQ(write(pipe_ends[1], "xyz", 3), 3);
  std::filesystem::create_directory(path("folder"));
  struct Case {
    const char* what;
    int descriptor;
    bool is_regular_file;
  };
  for (const Case& c : {Case{"a regular file", open_file("file"), true},
                        Case{"a pipe", pipe_ends[0], false},
                        Case{"a directory", open_file("folder"), false}}) {
    Result<FileFacts> facts = file_facts(c.descriptor);
    ASSERT_EQ(facts.error, 0) << c.what;
    EXPECT_EQ(facts.value.is_regular_file, c.is_regular_file) << c.what;
    if (c.is_regular_file) {
      EXPECT_EQ(facts.value.length, 5u) << c.what;
    }
  }
}

TEST_F(SystemTest, FileIdentityIsTheFilesNotTheNames) {
  put("file", "a");
  put("other", "a");
  std::filesystem::create_hard_link(path("file"), path("link"));
  Result<FileFacts> file = file_facts(open_file("file"));
  Result<FileFacts> link = file_facts(open_file("link"));
  Result<FileFacts> other = file_facts(open_file("other"));
  ASSERT_TRUE(file.error == 0 && link.error == 0 && other.error == 0);
  EXPECT_TRUE(file.value.identity == link.value.identity);
  EXPECT_FALSE(file.value.identity == other.value.identity);
}

TEST_F(SystemTest, CreateNewRefusesANameThatIsTaken) {
  put("taken", "someone else's");
  Result<Directory> folder = open_directory(path(""));
  ASSERT_EQ(folder.error, 0);
  Result<int> taken = create_new_in(folder.value, "taken");
  EXPECT_EQ(taken.value, -1);
  EXPECT_EQ(taken.error, EEXIST);
  EXPECT_EQ(content("taken"), "someone else's");
  Result<int> created = create_new_in(folder.value, "new");
  close_directory(folder.value);
  ASSERT_EQ(created.error, 0);
  opened_.push_back(created.value);
  EXPECT_EQ(write_all(created.value,
                      reinterpret_cast<const unsigned char*>("n"), 1),
            0);
  EXPECT_EQ(content("new"), "n");
}

TEST_F(SystemTest, NewFilesAreReadableAndWritableAsTheUmaskAllows) {
  // The output file, a new file, and the dependency file that takes its
  // place once kept.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}}) {
    std::string suffix = std::to_string(mask);
    mode_t earlier = umask(mask);
    int output = create_or_empty(path("out" + suffix).c_str()).value;
    Directory folder = open_directory(path("")).value;
    int created = create_new_in(folder, ("new" + suffix).c_str()).value;
    close_directory(folder);
    bool kept;
    {
      DiskWrittenFiles disk;
      DependencyFile dependencies(path("dep" + suffix).c_str(), "auto", "out",
                                  disk);
      kept = dependencies.create() == 0 && dependencies.write() == 0 &&
             dependencies.keep() == 0;
    }
    umask(earlier);
    ASSERT_NE(output, -1);
    ASSERT_NE(created, -1);
    opened_.push_back(output);
    opened_.push_back(created);
    ASSERT_TRUE(kept);
    mode_t expected = 0666 & ~mask;
    EXPECT_EQ(mode_of("out" + suffix), expected) << "umask " << mask;
    EXPECT_EQ(mode_of("new" + suffix), expected) << "umask " << mask;
    EXPECT_EQ(mode_of("dep" + suffix), expected) << "umask " << mask;
  }
}

TEST_F(SystemTest, CutToEmptyOnlyWhileTheNameLeadsToTheFile) {
  struct Case {
    const char* what;
    /// What happens to the name between the file's creation and its cut.
    void (*meanwhile)(SystemTest& test);
    bool cut;
  };
  const Case cases[] = {
      {"the name still leads to it", [](SystemTest&) {}, true},
      {"another file put in its place",
       [](SystemTest& test) {
         test.put("other", "someone else's");
         std::filesystem::rename(test.path("other"), test.path("out"));
       },
       false},
      {"a pipe put in its place",
       [](SystemTest& test) {
         std::filesystem::remove(test.path("out"));
         ASSERT_EQ(mkfifo(test.path("out").c_str(), 0600), 0);
       },
       false},
      {"the name gone",
       [](SystemTest& test) { std::filesystem::remove(test.path("out")); },
       false},
  };
  for (const Case& c : cases) {
    put("out", "the section");
    Result<FileFacts> facts = file_facts(open_file("out"));
    ASSERT_EQ(facts.error, 0) << c.what;
    c.meanwhile(*this);
    bool was_regular = std::filesystem::is_regular_file(path("out"));
    std::string before = was_regular ? content("out") : "";
    EXPECT_EQ(cut_to_empty(path("out").c_str(), facts.value.identity), c.cut)
        << c.what;
    if (was_regular) {
      EXPECT_EQ(content("out"), c.cut ? "" : before) << c.what;
    }
    std::filesystem::remove(path("out"));
  }
}

// Interruptions

TEST_F(SystemTest, AnInterruptionWhileHeldWaitsForTheHoldToEnd) {
  // Noted while the signal waits, the output file is emptied once the
  // hold ends, and the process ends by the signal then, not before.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator may not end a process by its own signal as the system does";
  put("out", "earlier");
  std::string out = path("out");
  EXPECT_EXIT(
      {
        alarm(30);
        undo_unfinished_work_when_interrupted();
        int descriptor = open_in_place(out.c_str()).value;
        Result<FileFacts> facts = file_facts(descriptor);
        if (facts.error != 0) std::exit(2);
        {
          InterruptionsHeld held;
          raise(SIGTERM);
          note_output_file_for_interruptions(out.c_str(), descriptor,
                                             facts.value.identity);
          std::fputs("held on", stderr);
        }
        std::exit(3);
      },
      testing::KilledBySignal(SIGTERM), "held on");
  EXPECT_EQ(content("out"), "");
}

// The auto file

/// The whole text of `source`, taken as the scan takes it: view after
/// view where it shows its text in place, else read after read.
std::string whole_text(TextSource& source) {
  std::string text;
  TextView view = source.view(0);
  if (view.bytes == nullptr) {
    unsigned char buffer[4096];
    while (std::size_t count = source.read(buffer, sizeof buffer))
      text.append(reinterpret_cast<char*>(buffer), count);
    return text;
  }
  // Each view is asked from the bytes that the scan looks at again, as the
  // scan asks it, and must show them as they were.
  std::size_t place = 0;
  for (;;) {
    std::size_t known = text.size() - place;
    if (view.count <= known) break;
    if (std::memcmp(view.bytes, text.data() + place, known) != 0)
      return text + " and then other bytes again";
    text.append(reinterpret_cast<const char*>(view.bytes) + known,
                view.count - known);
    place = text.size() - std::min(text.size(), TextSource::kViewedAgain);
    view = source.view(place);
  }
  return text;
}

TEST_F(SystemTest, AFileThatSaysItIsEmptyIsRead) {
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
  std::unique_ptr<AutoText> text = open_auto_text(descriptor);
  EXPECT_EQ(whole_text(*text), expected);
  EXPECT_FALSE(text->failed());
}

TEST_F(SystemTest, AFileThatCantBeMappedIsRead) {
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
  std::unique_ptr<AutoText> text = open_auto_text(descriptor);
  EXPECT_EQ(whole_text(*text), expected);
  EXPECT_FALSE(text->failed());
}

/// A source that appends `addition` to the file `name` when it is asked
/// for its second view.
class GrowingText : public TextSource {
 public:
  GrowingText(AutoText& text, std::string name, std::string addition)
      : text_(text), name_(std::move(name)), addition_(std::move(addition)) {}
  std::size_t read(unsigned char* destination, std::size_t capacity) override {
    return text_.read(destination, capacity);
  }
  TextView view(std::uint64_t place) override {
    if (++views_ == 2) std::ofstream(name_, std::ios::app) << addition_;
    return text_.view(place);
  }

 private:
  AutoText& text_;
  std::string name_;
  std::string addition_;
  int views_ = 0;
};

/// `text` behind enough other text that the file holding it is mapped.
std::string mapped_text(const std::string& text) {
  return std::string(kAutoFileReadWhole, 'x') + "\n" + text;
}

TEST_F(SystemTest, AShortFileIsReadAndALongerOneMapped) {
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
    std::unique_ptr<AutoText> source = open_auto_text(open_file("auto"));
    EXPECT_EQ(source->view(0).bytes != nullptr, c.mapped) << c.what;
    EXPECT_TRUE(whole_text(*source) == text) << c.what;
    EXPECT_FALSE(source->failed()) << c.what;
  }
}

TEST_F(SystemTest, AFileThatGrowsWhileItIsScannedIsScannedToItsNewEnd) {
  put("auto", mapped_text("local dload a.bin 1\n"));
  std::unique_ptr<AutoText> text = open_auto_text(open_file("auto"));
  GrowingText growing(*text, path("auto"), "local dload b.bin 2\n");
  DirectiveQueue directives;
  EXPECT_EQ(scan_directives(growing, directives), 2u);
  EXPECT_FALSE(text->failed());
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

TEST_F(SystemTest, TheTextIsMappedWhereThePageCacheHoldsItInLargePages) {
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
    std::unique_ptr<AutoText> source = open_auto_text(open_file("auto"));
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

TEST_F(SystemTest, ATextInLargePagesAfterSmallOnesIsMappedThere) {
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
  std::unique_ptr<AutoText> source = open_auto_text(descriptor);
  std::size_t first_mapped = text.size();
  std::size_t place = 0;
  for (TextView view = source->view(0); !view.reaches_end;
       view = source->view(place)) {
    ASSERT_GT(view.count, TextSource::kViewedAgain);
    if (first_mapped == text.size() && in_a_mapped_file(view.bytes))
      first_mapped = place;
    place += view.count - TextSource::kViewedAgain;
  }
  if (small_pages) {
    EXPECT_GE(first_mapped, kSmall / 2) << "the small pages are read";
  }
  if (large_pages) {
    EXPECT_LT(first_mapped, text.size() - (8u << 20))
        << "the large pages are mapped";
  }
}

TEST_F(SystemTest, AFileJustWrittenIsShownWholeWhicheverWayItIsTaken) {
  // Just written, a file often lies in small pages, which the text reads
  // instead of mapping them, window after window, mapping one again now
  // and then to look: each line gives its own place, so that a byte shown
  // from the wrong place shows.
  std::string written;
  constexpr std::size_t kLines = (40u << 20) / 16;
  written.reserve(kLines * 16);
  char line[17];
  for (std::size_t n = 0; n < kLines; ++n) {
    std::snprintf(line, sizeof line, "%015zx\n", n * 16);
    written.append(line, 16);
  }
  put("auto", written);
  std::unique_ptr<AutoText> text = open_auto_text(open_file("auto"));
  EXPECT_TRUE(whole_text(*text) == written);
  EXPECT_FALSE(text->failed());
}

TEST_F(SystemTest, OneMappedAutoTextAtATime) {
  // The bus-error handler serves one window: a second text is read, and
  // once the first is gone the next is mapped again.
  put("first", mapped_text("local dload a.bin 1\n"));
  put("second", mapped_text("local dload b.bin 2\n"));
  std::unique_ptr<AutoText> first = open_auto_text(open_file("first"));
  EXPECT_NE(first->view(0).bytes, nullptr);
  std::unique_ptr<AutoText> second = open_auto_text(open_file("second"));
  EXPECT_EQ(second->view(0).bytes, nullptr);
  EXPECT_TRUE(whole_text(*second) == mapped_text("local dload b.bin 2\n"));
  EXPECT_TRUE(whole_text(*first) == mapped_text("local dload a.bin 1\n"));
  first.reset();
  std::unique_ptr<AutoText> third = open_auto_text(open_file("first"));
  EXPECT_NE(third->view(0).bytes, nullptr);
}

TEST_F(SystemTest, AFileThatShrinksUnderItsWindowFailsTheRead) {
  // The pages the file lost read as zeros, and the next view fails as a
  // read would.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator may not deliver the bus error as the system does";
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Long enough to be mapped.
  std::size_t length = kAutoFileReadWhole + 2 * page;
  put("auto", std::string(length, 'x'));
  std::unique_ptr<AutoText> text = open_auto_text(open_file("auto"));
  TextView view = text->view(0);
  ASSERT_EQ(view.count, length);
  ASSERT_EQ(truncate(path("auto").c_str(), static_cast<off_t>(page)), 0);
  EXPECT_EQ(view.bytes[0], 'x');
  EXPECT_EQ(view.bytes[2 * page], 0);
  EXPECT_FALSE(text->failed());
  EXPECT_EQ(text->view(length).count, 0u);
  EXPECT_TRUE(text->failed());
  EXPECT_EQ(text->error_number(), EIO);
}

/// Shows the auto text of `name`, four pages, cuts the file to one, and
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
  std::unique_ptr<AutoText> text = open_auto_text(descriptor);
  TextView view = text->view(0);
  if (view.count != lost_pages_file_length()) std::exit(2);
  if (truncate(name.c_str(), static_cast<off_t>(page)) != 0) std::exit(3);
  const std::size_t touched[] = {2 * page + page / 2, 2 * page,
                                 3 * page + page - 1, page + 1};
  for (std::size_t place : touched)
    if (view.bytes[place] != 0) std::exit(4);
  std::exit(view.bytes[page - 1] == 'x' && !text->failed() ? 0 : 5);
}

TEST_F(SystemTest, TheZeroPageTakesThePlaceOfThePageThatFaulted) {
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

TEST_F(SystemTest, ABusErrorNotOfTheWindowEndsTheProcess) {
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
          std::unique_ptr<AutoText> text = open_auto_text(open_file("auto"));
          if (text->view(0).bytes == nullptr) std::exit(2);
          c.bus_error(other);
          std::exit(3);
        },
        testing::KilledBySignal(SIGBUS), "")
        << c.what;
  }
}

// Interruptions

/// Makes the output file `output`, with a section in it, and the new file
/// `added` in the folder `folder`, notes both for interruptions, and is
/// interrupted.
void interrupt_the_run(const std::string& output, const std::string& folder,
                       const char* added) {
  alarm(30);
  undo_unfinished_work_when_interrupted();
  int descriptor = create_or_empty(output.c_str()).value;
  Result<FileFacts> facts = file_facts(descriptor);
  const unsigned char section[] = "the section";
  if (facts.error != 0 || write_all(descriptor, section, sizeof section) != 0)
    std::exit(2);
  note_output_file_for_interruptions(output.c_str(), descriptor,
                                     facts.value.identity);
  Result<Directory> directory = open_directory(folder);
  int new_file = create_new_in(directory.value, added).value;
  if (new_file == -1) std::exit(3);
  note_new_file_for_interruptions(directory.value, added, new_file);
  raise(SIGTERM);
  std::exit(4);
}

TEST_F(SystemTest, AnInterruptionEmptiesTheOutputFileAndRemovesTheNewFile) {
  // Then it ends the process by its own signal.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator may not end a process by its own signal as the system does";
  EXPECT_EXIT(interrupt_the_run(path("out"), path(""), "out.d.tmp"),
              testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(content("out"), "");
  EXPECT_FALSE(std::filesystem::exists(path("out.d.tmp")));
}

// The RAM image's memory

TEST(ImageMemoryTest, IsZeroFilledAndAlignedToItsSizeForLargePages) {
  // Several blocks at once, so that each comes from a fresh part of the
  // address space; a small block too, which the system never aligns of
  // its own accord. Blocks on small pages need no alignment.
  for (std::size_t size : {std::size_t{RamImage::kSize}, std::size_t{1} << 16}) {
    for (bool large : {false, true}) {
      std::vector<unsigned char*> blocks;
      for (int i = 0; i < 4; ++i) {
        unsigned char* block = obtain_image_memory(size);
        ASSERT_NE(block, nullptr) << size;
        block = choose_image_pages(block, size, large);
        ASSERT_NE(block, nullptr) << size;
        blocks.push_back(block);
        if (large) {
          EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % size, 0u)
              << "a block of " << size << " bytes at "
              << static_cast<void*>(block);
        }
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[size - 1], 0);
        block[0] = block[size - 1] = 1;
      }
      for (unsigned char* block : blocks) release_image_memory(block, size);
    }
  }
}

/// The lines of /proc/self/smaps that describe the mapping holding
/// `address`; empty without that file.
std::vector<std::string> mapping_facts(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  auto wanted = reinterpret_cast<std::uintptr_t>(address);
  std::vector<std::string> facts;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream fields(line);
    // A mapping's first line begins with its range, in hex: "begin-end".
    if (fields >> std::hex >> begin >> dash >> end && dash == '-' &&
        line.find(':') > line.find(' ')) {
      if (inside) break;
      inside = wanted >= begin && wanted < end;
    } else if (inside) {
      facts.push_back(line);
    }
  }
  return facts;
}

/// The value of `key` among a mapping's facts, or nothing.
std::optional<std::string> fact(const std::vector<std::string>& facts,
                                const std::string& key) {
  for (const std::string& line : facts)
    if (line.compare(0, key.size() + 1, key + ":") == 0) {
      std::size_t value = line.find_first_not_of(' ', key.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  return std::nullopt;
}

/// The system's setting for large pages ("always [madvise] never", the
/// chosen one in brackets), or "" where it has none.
std::string large_page_modes() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  return modes;
}

struct PagesCase {
  const char* what;
  std::size_t expected_loads;
  std::uint32_t span;
  std::uint64_t first_length;
  bool large;
};

class ImagePagesTest : public testing::TestWithParam<PagesCase> {};

TEST_P(ImagePagesTest, TheImageAsksForThePagesItChose) {
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator takes no hints on pages";
  std::optional<RamImage> image = RamImage::obtain();
  ASSERT_TRUE(image);
  image->expect_loads(GetParam().expected_loads, GetParam().span);
  unsigned char* block = image->reserve_load(0x80000000, GetParam().first_length);
  ASSERT_NE(block, nullptr);
  std::vector<std::string> facts = mapping_facts(block);
  if (facts.empty()) GTEST_SKIP() << "no /proc/self/smaps";
  std::string modes = large_page_modes();
  if (modes.empty()) GTEST_SKIP() << "no large pages to ask for";
  // The flags the system keeps for each hint: "hg" for large pages, "nh"
  // for none.
  std::optional<std::string> flags = fact(facts, "VmFlags");
  ASSERT_TRUE(flags);
  std::istringstream words(" " + *flags + " ");
  std::vector<std::string> listed{std::istream_iterator<std::string>(words), {}};
  auto has = [&listed](const char* flag) {
    return std::find(listed.begin(), listed.end(), flag) != listed.end();
  };
  EXPECT_EQ(has("hg"), GetParam().large) << *flags;
  EXPECT_EQ(has("nh"), !GetParam().large) << *flags;
  std::optional<std::string> eligible = fact(facts, "THPeligible");
  if (eligible && modes.find("[never]") == std::string::npos) {
    EXPECT_EQ(*eligible, GetParam().large ? "1" : "0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, ImagePagesTest,
    testing::Values(
        PagesCase{"one short load", 1, 0, 16, false},
        PagesCase{"many loads", 1000, RamImage::kSize, 16, true},
        PagesCase{"many loads in a few pages", 1000, 0x3FFFF, 16, false},
        PagesCase{"many loads over a span to pay for it", 1000, 0x40000, 16,
                  true},
        PagesCase{"one long load", 1, 0, RamImage::kSize, true}),
    case_name<PagesCase>);

}  // namespace
