/*
 * Checks that DataFolder joins a folder and a name as text: a table of cases runs through one
 * parameterized test, and a second test asks one object for several paths in turn. Nothing is
 * normalized, so a doubled slash or a .. stays in the expected path.
 */
#include "data_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"

namespace {

struct PathCase {
  const char* what;
  const char* folder;
  const char* name;
  const char* path;
};

class DataFolderTest : public testing::TestWithParam<PathCase> {};

TEST_P(DataFolderTest, PutsARelativeNameInTheFolder) {
  const PathCase& c = GetParam();
  DataFolder folder(c.folder);
  std::string name = c.name;
  // The copy into a std::string makes this a comparison of characters.
  EXPECT_EQ(std::string(folder.path_of(name)), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DataFolderTest,
    testing::Values(
        PathCase{"no folder", nullptr, "a.bin", "a.bin"},
        PathCase{"a relative name", "src", "a.bin", "src/a.bin"},
        PathCase{"a name with its own folder", "src", "sub/a.bin", "src/sub/a.bin"},
        PathCase{"a name that climbs", "src/fw", "../a.bin", "src/fw/../a.bin"},
        PathCase{"the folder as given, one slash between", "src/", "a.bin",
                 "src//a.bin"},
        PathCase{"an absolute folder", "/srv/fw", "./a.bin", "/srv/fw/./a.bin"},
        PathCase{"an absolute name as it is", "src", "/lib/a.bin", "/lib/a.bin"},
        PathCase{"an empty name names no file", "src", "", ""}),
    case_name<PathCase>);

TEST(DataFolderPathTest, EachNameHasItsOwnPathInTheSameRoom) {
  DataFolder folder("lib");
  std::string first = "a", second = "bb";
  EXPECT_EQ(std::string(folder.path_of(first)), "lib/a");
  EXPECT_EQ(std::string(folder.path_of(second)), "lib/bb");
  // Asking again for the short name after the longer one shows that nothing of lib/bb stays behind
  // in the result.
  EXPECT_EQ(std::string(folder.path_of(first)), "lib/a");
}

}  // namespace
