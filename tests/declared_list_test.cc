#include "declared_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "case_name.h"
#include "test_folder.h"

namespace {

struct LinesCase {
  const char* what;
  std::string text;
  std::vector<std::string> lines;
};

class DeclaredLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(DeclaredLinesTest, TakesOneNameALine) {
  const LinesCase& c = GetParam();
  DeclaredList list;
  list.take_lines(c.text);
  std::string expected;
  for (const std::string& line : c.lines) {
    EXPECT_TRUE(list.take(line)) << line;
    expected += line + "\n";
  }
  // Nothing was read yet when each line is told back.
  DeclaredList fresh;
  fresh.take_lines(c.text);
  EXPECT_EQ(fresh.unread_lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DeclaredLinesTest,
    testing::Values(
        LinesCase{"empty", "", {}},
        LinesCase{"line feeds", "a.bin\nsub/b.bin\n", {"a.bin", "sub/b.bin"}},
        LinesCase{"no line feed at the end", "a.bin\nb.bin", {"a.bin", "b.bin"}},
        LinesCase{"CR LF", "a.bin\r\nb.bin\r\n", {"a.bin", "b.bin"}},
        LinesCase{"CR LF and LF mixed", "a.bin\r\nb.bin\nc\r\n",
                  {"a.bin", "b.bin", "c"}},
        LinesCase{"an empty line within", "a\n\nb\n", {"a", "", "b"}},
        LinesCase{"one empty line", "\n", {""}},
        LinesCase{"a carriage return alone stays", "a\rb\n", {"a\rb"}},
        LinesCase{"blanks stay", " a \n", {" a "}}),
    case_name<LinesCase>);

TEST(DeclaredListTest, MatchesByteForByteAndTellsTheUnreadInOrder) {
  DeclaredList list;
  list.take_lines("a.bin\r\n./b.bin\nc.bin\na.bin\nd.bin\n");
  EXPECT_FALSE(list.take("b.bin"));
  EXPECT_FALSE(list.take("A.bin"));
  EXPECT_FALSE(list.take("a.bin\r"));
  EXPECT_FALSE(list.take("c.bi"));
  EXPECT_TRUE(list.take("./b.bin"));
  EXPECT_TRUE(list.take("a.bin"));
  EXPECT_TRUE(list.take("a.bin"));
  // A line given twice is read once it is read by either.
  EXPECT_EQ(list.unread_lines(), "c.bin\nd.bin\n");
}

class DeclaredListFileTest : public TestFolder {};

TEST_F(DeclaredListFileTest, ReadsTheFileOrSaysWhyNot) {
  put("list", "x\r\ny\n");
  DeclaredList list;
  ASSERT_EQ(list.read(path("list").c_str()), 0);
  EXPECT_TRUE(list.identity().has_value());
  EXPECT_TRUE(list.take("y"));
  EXPECT_EQ(list.unread_lines(), "x\n");
  DeclaredList missing;
  EXPECT_EQ(missing.read(path("none").c_str()), ENOENT);
}

}  // namespace
