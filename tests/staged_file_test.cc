/*
 * Checks on a real folder where names lead: whether one would replace a file of the run, whether
 * one is the place that a StagedFile will fill, and which file is replaced through a symbolic
 * link. The same place is reached by `..`, by hard links and by symbolic links, so comparing the
 * names' text isn't enough. A StagedFile goes through create(), write() and keep() in that order,
 * each returning 0 or an error number, and shares its place with a name only once create() has
 * worked.
 */
#include "staged_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "disk_files.h"
#include "system.h"
#include "test_folder.h"

namespace {

class WouldReplaceTest : public TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    // A fatal assertion in the base's SetUp() returns from that function alone, so this one has to
    // stop by itself.
    if (HasFatalFailure()) return;
    put("run", "a file of the run");
    put("other", "another file");
    std::filesystem::create_directory(path("folder"));
    std::optional<FileIdentity> run = identity_of_name(path("run").c_str());
    ASSERT_TRUE(run);
    // The real identity comes second, so a comparison with the first alone would fail the tests.
    run_files_ = {{~std::uint64_t{0}, 7}, *run};
  }

  RunFiles run_files_;
  DiskWrittenFiles disk_;
};

TEST_F(WouldReplaceTest, ANameThatLeadsToAFileOfTheRunByAnyPath) {
  std::filesystem::create_hard_link(path("run"), path("hard"));
  std::filesystem::create_symlink(path("run"), path("soft"));
  // The target is resolved from the link's own folder, not from the process's working folder.
  std::filesystem::create_symlink("run", path("relative"));
  for (const std::string& name :
       {path("run"), path("folder/../run"), path("./run"), path("hard"),
        path("soft"), path("relative")})
    EXPECT_TRUE(would_replace_a_file_of_the_run(name.c_str(), run_files_))
        << name;
}

TEST_F(WouldReplaceTest, ANameThatLeadsElsewhereOrNowhere) {
  for (const std::string& name :
       {path("other"), path("missing"), path("folder"), path("missing/run")})
    EXPECT_FALSE(would_replace_a_file_of_the_run(name.c_str(), run_files_))
        << name;
  // With no files of the run to compare with, even this name is free.
  EXPECT_FALSE(would_replace_a_file_of_the_run(path("run").c_str(), {}));
}

}  // namespace

namespace {

class SharesPlaceTest : public WouldReplaceTest {};

TEST_F(SharesPlaceTest, ANameThatLeadsToTheSamePlaceByAnyPath) {
  std::filesystem::create_directory_symlink(folder_, path("here"));
  // In the first pass no file has the name yet, so there is no identity to compare; in the second
  // an earlier file does.
  for (bool earlier : {false, true}) {
    if (earlier) put("side", "earlier");
    StagedFile file(path("side").c_str(), disk_);
    // Before create() not even its own name counts.
    EXPECT_FALSE(file.shares_place_with(path("side").c_str()));
    ASSERT_EQ(file.create(), 0);
    for (const std::string& name :
         {path("side"), path("folder/../side"), path("here/side")})
      EXPECT_TRUE(file.shares_place_with(name.c_str())) << name;
    // The same last name in another folder, and names one character shorter and longer, must all
    // differ.
    for (const std::string& name :
         {path("other"), path("folder/side"), path("sid"), path("side2")})
      EXPECT_FALSE(file.shares_place_with(name.c_str())) << name;
  }
}

TEST_F(SharesPlaceTest, ALongNameWhoseNewFileHasANameOfTheToolsOwn) {
  // Too long to take an ending: the longest name that most file systems'
  // folders hold.
  std::string side(255, 's');
  std::filesystem::create_directory_symlink(folder_, path("here"));
  std::string other = side;
  // Differs in the last of 255 characters only, so a comparison of a shortened name would take the
  // two for one.
  other.back() = 't';
  for (bool earlier : {false, true}) {
    if (earlier) put(side, "earlier");
    StagedFile file(path(side).c_str(), disk_);
    ASSERT_EQ(file.create(), 0);
    for (const std::string& name :
         {path(side), path("folder/../" + side), path("here/" + side)})
      EXPECT_TRUE(file.shares_place_with(name.c_str())) << name;
    for (const std::string& name : {path(other), path("folder/" + side),
                                    path(side.substr(1)), path("other")})
      EXPECT_FALSE(file.shares_place_with(name.c_str())) << name;
  }
}

TEST(StagedFileTest, AnEmptyNameLeadsNowhere) {
  DiskWrittenFiles disk;
  StagedFile file("", disk);
  EXPECT_EQ(file.create(), ENOENT);
}

TEST_F(SharesPlaceTest, ALinksTargetIsReplacedWhereverItLeads) {
  // A relative target is relative to the link's folder; an absolute one
  // is taken as it is.
  std::filesystem::create_directory(path("sub"));
  struct Case {
    const char* what;
    std::string target;
    // Relative to the test's folder: `../real` seen from `sub` is `real`.
    std::string replaced;
  };
  for (const Case& c :
       {Case{"relative", "../real", "real"},
        Case{"absolute", path("real"), "real"},
        Case{"absolute, beside the link", path("sub/real"), "sub/real"}}) {
    // Removes the link itself, not its target; create_symlink() would fail on a name that is
    // taken. In the first pass there is nothing to remove.
    std::filesystem::remove(path("sub/link"));
    std::filesystem::create_symlink(c.target, path("sub/link"));
    // Resets the text that an earlier pass left as "new", so the check below speaks for this pass.
    put(c.replaced, "earlier");
    StagedFile file(path("sub/link").c_str(), disk_);
    ASSERT_EQ(file.create(), 0) << c.what;
    ASSERT_EQ(file.write("new"), 0) << c.what;
    ASSERT_EQ(file.keep(), 0) << c.what;
    EXPECT_EQ(content(c.replaced), "new") << c.what;
    // Renaming over the link's own name would have put a regular file here and left the target as
    // it was.
    EXPECT_TRUE(std::filesystem::is_symlink(path("sub/link"))) << c.what;
  }
}

}  // namespace
