// The system layer on POSIX systems, through its own interface: what it
// tells of files, the files it makes and truncates, the signals and the
// image's memory. The mapped auto text has its own tests.

#include "system.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dependency_file.h"
#include "ram_image.h"
#include "test_folder.h"
#include "disk_files.h"

namespace {

/// Files in a folder of the test's own; its helpers are open to the cases'
/// own functions.
class SystemTest : public TestFolder {
 public:
  mode_t mode_of(const std::string& name) {
    struct stat status;
    if (stat(path(name).c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
  }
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

TEST_F(SystemTest, TruncatesOnlyWhileTheNameLeadsToTheFile) {
  struct Case {
    const char* what;
    /// What happens to the name between the file's creation and its truncation.
    void (*meanwhile)(SystemTest& test);
    bool truncated;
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
    EXPECT_EQ(truncate_file(path("out").c_str(), facts.value.identity),
              c.truncated)
        << c.what;
    if (was_regular) {
      EXPECT_EQ(content("out"), c.truncated ? "" : before) << c.what;
    }
    std::filesystem::remove(path("out"));
  }
}

// Signals

TEST_F(SystemTest, ASignalWhileHeldWaitsForTheHoldToEnd) {
  // Noted while the signal waits, the output file is emptied once the
  // hold ends, and the process ends by the signal then, not before.
  if (std::getenv("NIMBREL_TESTS_EMULATED"))
    GTEST_SKIP() << "an emulator may not end a process by its own signal as the system does";
  put("out", "earlier");
  std::string out = path("out");
  EXPECT_EXIT(
      {
        alarm(30);
        undo_unfinished_work_on_signals();
        int descriptor = open_in_place(out.c_str()).value;
        Result<FileFacts> facts = file_facts(descriptor);
        if (facts.error != 0) std::exit(2);
        {
          SignalsHeld held;
          raise(SIGTERM);
          note_output_file_for_signals(out.c_str(), descriptor,
                                       facts.value.identity);
          std::fputs("held on", stderr);
        }
        std::exit(3);
      },
      testing::KilledBySignal(SIGTERM), "held on");
  EXPECT_EQ(content("out"), "");
}

/// Makes the output file `output`, with a section in it, and the new file
/// `added` in the folder `folder`, notes both for signals, and is
/// interrupted.
void interrupt_the_run(const std::string& output, const std::string& folder,
                       const char* added) {
  alarm(30);
  undo_unfinished_work_on_signals();
  int descriptor = create_or_empty(output.c_str()).value;
  Result<FileFacts> facts = file_facts(descriptor);
  const unsigned char section[] = "the section";
  if (facts.error != 0 || write_all(descriptor, section, sizeof section) != 0)
    std::exit(2);
  note_output_file_for_signals(output.c_str(), descriptor,
                               facts.value.identity);
  Result<Directory> directory = open_directory(folder);
  int new_file = create_new_in(directory.value, added).value;
  if (new_file == -1) std::exit(3);
  note_new_file_for_signals(directory.value, added, new_file);
  raise(SIGTERM);
  std::exit(4);
}

TEST_F(SystemTest, ASignalEmptiesTheOutputFileAndRemovesTheNewFile) {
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
