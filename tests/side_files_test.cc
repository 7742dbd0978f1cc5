/*
 * Drives the side files of a run through create, place check, write and keep, with a chosen file
 * call made to fail, in a folder that already holds an earlier version of both. Each test then
 * looks at the step where the run stopped, the message, the two files' contents and the names in
 * the folder. The order of the calls matters throughout: failures are picked by counting calls of
 * one kind, so a change in the order in which the files are handled shifts which file a count
 * stands for.
 */
#include "side_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "captured_stream.h"
#include "case_name.h"
#include "dependency_file.h"
#include "failing_files.h"
#include "load_tracking.h"
#include "system.h"
#include "test_folder.h"

namespace {

using Call = FailingFiles::Call;

// Neither text begins with a brace, which is how map_is_new() tells a new map from the earlier
// one.
const std::string kEarlierRules = "earlier rules\n";
const std::string kEarlierMap = "earlier map\n";

/// A run that asks for both side files, each of which has an earlier file.
class SideFilesTest : public TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    put("dep.d", kEarlierRules);
    put("map.json", kEarlierMap);
    dependency_file_ = path("dep.d");
    map_file_ = path("map.json");
    // `asked_` holds bare pointers into the two string members, so the strings must outlive it,
    // and a test that assigns to one must set its pointer again.
    asked_.dependency_file = dependency_file_.c_str();
    asked_.map_file = map_file_.c_str();
  }

  /// Takes the side files through the run's steps, through `files`, up to
  /// the first that fails; which one that is, or "none".
  std::string run(WrittenFiles& files) {
    LoadTracking tracking(OverlapMode::allow, 0x100, 1);
    DeclaredList declared;
    // Destroyed when run() returns, at whichever step, so the tests look at the folder after its
    // destructor has run.
    SideFiles side_files(asked_, files, err_.get(), declared);
    if (!side_files.create()) return "create";
    // Made-up identities: this one and the one checked below differ in their second number, 1 and
    // 2, so the two don't pass for the same file.
    side_files.add_data_file("a.bin", {~std::uint64_t{0}, 1});
    if (!side_files.check_places({~std::uint64_t{0}, 2})) return "check";
    // Has a result of its own, so that a lack of memory isn't mistaken for a side file's failure.
    std::optional<RamImage> image = RamImage::obtain();
    if (!image) return "image";
    if (!side_files.write(&tracking, nullptr, *image,
                          ImageFacts{0, 0, 0, std::nullopt, 0, 0}))
      return "write";
    if (!side_files.keep()) return "keep";
    return "none";
  }

  /// The names in the folder.
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives names in no specified order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Repeats the target and the inputs that `asked_` and run() supply: "out", "auto" and "a.bin". A
  // change to one place needs the same change in the other.
  std::string new_rules() const {
    return *dependency_rules("out", {"auto", "a.bin"});
  }
  // Searching backwards from position 0 can match only at the start, so this is a test of the
  // prefix.
  bool map_is_new() { return content("map.json").rfind("{\n", 0) == 0; }

  std::string dependency_file_;
  std::string map_file_;
  PrefixMap prefix_map_;
  SideFiles::Asked asked_{nullptr, nullptr, nullptr, nullptr, nullptr,
                          "auto", "out", &prefix_map_, 0};
  // Keeps the text of every run in a test, so a test with several runs must skip what came before.
  CapturedStream err_;
};

TEST_F(SideFilesTest, ARunThatWorksPutsBothInPlace) {
  FailingFiles files;
  EXPECT_EQ(run(files), "none");
  EXPECT_EQ(err_.text(), "");
  EXPECT_EQ(content("dep.d"), new_rules());
  EXPECT_TRUE(map_is_new()) << content("map.json");
  EXPECT_EQ(names(), (std::vector<std::string>{"dep.d", "map.json"}));
}

struct FailureCase {
  const char* what;
  Call call;
  // Counts calls of this kind from 1, over both files: `create_new` 2 is the map's, but `write` 2
  // is the dependency file's.
  int nth;
  /// The step that fails, and the side file its message names.
  const char* step;
  const char* message;
  /// Whether the dependency file is new once the run has ended; the map
  /// never is.
  bool new_rules;
};

// SideFilesTest is a plain fixture, so the parameter comes from the separate interface class.
class SideFilesFailureTest : public SideFilesTest,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(SideFilesFailureTest, EndsTheRunAndLeavesTheEarlierFiles) {
  const FailureCase& failure = GetParam();
  FailingFiles files;
  // With no error number given, the failure is expected to carry ENOSPC, whose text the message
  // must end with.
  files.fail(failure.call, failure.nth);
  EXPECT_EQ(run(files), failure.step);
  EXPECT_EQ(err_.text(), std::string(failure.message) + "\n: " +
                             system_error_text(ENOSPC) + "\n");
  // The first rename isn't undone when the second fails: with `replace` 2, dep.d already holds the
  // new rules while map.json is still the earlier one.
  EXPECT_EQ(content("dep.d"), failure.new_rules ? new_rules() : kEarlierRules);
  EXPECT_EQ(content("map.json"), kEarlierMap);
  // No new file is left behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"dep.d", "map.json"}));
}

// The dependency file is made first and kept first; the map is written
// first.
INSTANTIATE_TEST_SUITE_P(
    Calls, SideFilesFailureTest,
    testing::Values(
        FailureCase{"the dependency file's create", Call::create_new, 1,
                    "create", "Can't write dependency file!", false},
        FailureCase{"the map's create", Call::create_new, 2, "create",
                    "Can't write map file!", false},
        FailureCase{"the map's write", Call::write, 1, "write",
                    "Can't write map file!", false},
        FailureCase{"the dependency file's write", Call::write, 2, "write",
                    "Can't write dependency file!", false},
        FailureCase{"the map's close", Call::close, 1, "write",
                    "Can't write map file!", false},
        FailureCase{"the dependency file's close", Call::close, 2, "write",
                    "Can't write dependency file!", false},
        FailureCase{"the dependency file's rename", Call::replace, 1, "keep",
                    "Can't write dependency file!", false},
        FailureCase{"the map's rename, once the dependency file is in place",
                    Call::replace, 2, "keep", "Can't write map file!", true}),
    case_name<FailureCase>);

TEST_F(SideFilesTest, AWriteAndACloseThatBothFailReportTheWrite) {
  // The close comes after the write's failure, and its own reason must not
  // take the write's place.
  const struct {
    const char* what;
    // Serves for the write and the close alike, as both reach the map first.
    int nth;
    const char* message;
  } cases[] = {{"the map", 1, "Can't write map file!"},
               {"the dependency file", 2, "Can't write dependency file!"}};
  for (const auto& c : cases) {
    FailingFiles files;
    files.fail(Call::write, c.nth, ENOSPC);
    // A different error from the write's, so the text shows which of the two was reported.
    files.fail(Call::close, c.nth, EIO);
    // The second pass adds to the same stream, so only the text from here on belongs to this run.
    std::size_t before = err_.text().size();
    EXPECT_EQ(run(files), "write") << c.what;
    EXPECT_EQ(err_.text().substr(before), std::string(c.message) + "\n: " +
                                              system_error_text(ENOSPC) + "\n")
        << c.what;
  }
}

TEST_F(SideFilesTest, ADeviceThatCantBeOpenedFailsTheCreate) {
  map_file_ = "/dev/null";
  asked_.map_file = map_file_.c_str();
  FailingFiles files;
  files.fail(Call::open_in_place, 1);
  EXPECT_EQ(run(files), "create");
  EXPECT_EQ(err_.text(), std::string("Can't write map file!\n: ") +
                             system_error_text(ENOSPC) + "\n");
  EXPECT_EQ(content("dep.d"), kEarlierRules);
  // The dependency file is created before the map is opened, so this also shows that its new file
  // is gone again.
  EXPECT_EQ(names(), (std::vector<std::string>{"dep.d", "map.json"}));
}

}  // namespace
