#include "dependency_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "disk_files.h"
#include "staged_file.h"
#include "system.h"
#include "test_folder.h"

namespace {

// One name and the text expected for it in a rule; written holds no value where the name must be
// refused.
struct NameCase {
  const char* what;
  std::string name;
  std::optional<std::string> written;
};

class RuleNameTest : public testing::TestWithParam<NameCase> {};

// Comparing the optionals keeps a refusal apart from an empty text: std::nullopt equals no string,
// not even an empty one.
TEST_P(RuleNameTest, WritesWhatMakeAndNinjaReadBack) {
  EXPECT_EQ(rule_name(GetParam().name), GetParam().written);
}

// The literals are themselves escaped, so count the characters behind them. One backslash before a
// blank becomes three: it is doubled, and the blank gets one of its own; two become five in the
// same way. A backslash between ordinary characters stays single. The words define and undefine
// get ./ in front, which names the same file but no longer starts with the directive's word.
// Literals such as "\x01" "b" are split because a hex escape takes in every hex digit that
// follows, and b is one.
INSTANTIATE_TEST_SUITE_P(
    Names, RuleNameTest,
    testing::Values(
        // Written as they are.
        NameCase{"plain", "data.bin", "data.bin"},
        NameCase{"punctuation both read as it is",
                 "-a,b!c@d+e{f}g]h)i~j", "-a,b!c@d+e{f}g]h)i~j"},
        NameCase{"bytes beyond ASCII", "x\xE9\xFF", "x\xE9\xFF"},
        NameCase{"a dot after the start", "a.b.c", "a.b.c"},
        NameCase{"a dotted name in a folder", "sub/.IGNORE", "sub/.IGNORE"},
        NameCase{"a name after a dot folder", "./data.bin", "./data.bin"},
        NameCase{"a name after dot folders", ".//./data.bin", ".//./data.bin"},
        NameCase{"a name in the folder above", "../data.bin", "../data.bin"},
        NameCase{"a dotted name in a folder after a dot folder", "./sub/.data",
                 "./sub/.data"},
        NameCase{"a dotted name in a Windows folder", ".\\.data",
                 ".\\.data"},
        NameCase{"backslashes as separators stay", "dir\\sub\\a.bin",
                 "dir\\sub\\a.bin"},
        NameCase{"a tilde after the start", "sub/~a", "sub/~a"},
        NameCase{"a directive's word past the first", "include", "include"},
        // Escaped.
        NameCase{"blank", "a b", "a\\ b"},
        NameCase{"leading blank", " a", "\\ a"},
        NameCase{"hash", "#a#b", "\\#a\\#b"},
        NameCase{"dollar", "a$b$$", "a$$b$$$$"},
        NameCase{"colon", ":a::b", "\\:a\\:\\:b"},
        NameCase{"drive and separators", "C:\\data\\a b.bin",
                 "C\\:\\data\\a\\ b.bin"},
        NameCase{"backslash before a blank", "a\\ b", "a\\\\\\ b"},
        NameCase{"two backslashes before a blank", "a\\\\ b",
                 "a\\\\\\\\\\ b"},
        NameCase{"define", "define", "./define"},
        NameCase{"undefine", "undefine", "./undefine"},
        // Refused.
        NameCase{"empty", "", std::nullopt},
        NameCase{"line feed", "a\nb", std::nullopt},
        NameCase{"carriage return", "a\rb", std::nullopt},
        NameCase{"tab", "a\tb", std::nullopt},
        NameCase{"another control character", "a\x01" "b", std::nullopt},
        NameCase{"delete", "a\x7F" "b", std::nullopt},
        NameCase{"double quote", "a\"b", std::nullopt},
        NameCase{"ampersand", "a&b", std::nullopt},
        NameCase{"single quote", "'", std::nullopt},
        NameCase{"star", "a*b", std::nullopt},
        NameCase{"semicolon", "a;b", std::nullopt},
        NameCase{"less than", "a<b", std::nullopt},
        NameCase{"greater than", "a>b", std::nullopt},
        NameCase{"question mark", "a?b", std::nullopt},
        NameCase{"caret", "a^b", std::nullopt},
        NameCase{"backquote", "a`b", std::nullopt},
        NameCase{"bar", "a|b", std::nullopt},
        NameCase{"percent", "a%b", std::nullopt},
        NameCase{"equals", "a=b", std::nullopt},
        NameCase{"opening parenthesis", "a(b)", std::nullopt},
        NameCase{"opening bracket", "a[b]", std::nullopt},
        NameCase{"leading tilde", "~a", std::nullopt},
        NameCase{"leading tilde after a dot folder", "./~a", std::nullopt},
        NameCase{"special target", ".IGNORE", std::nullopt},
        NameCase{"special target after a dot folder", ".//./.SILENT",
                 std::nullopt},
        NameCase{"suffix rule", ".c.o", std::nullopt},
        NameCase{"dotted name without a folder", ".data", std::nullopt},
        NameCase{"ending in a blank", "a ", std::nullopt},
        NameCase{"ending in a colon", "a:", std::nullopt},
        NameCase{"ending in a backslash", "dir\\", std::nullopt},
        NameCase{"ending in two backslashes", "a\\\\", std::nullopt},
        NameCase{"backslash before a hash", "a\\#b", std::nullopt},
        NameCase{"backslash before a colon", "a\\:b", std::nullopt},
        NameCase{"backslash before a dollar", "a\\$b", std::nullopt}),
    case_name<NameCase>);

// The rules without prerequisites or recipe let make go on when a data file has been deleted: it
// then counts the target as updated instead of stopping for want of a rule. The names are escaped
// alike on both sides of the colon, as d$.bin shows by becoming d$$.bin twice.
TEST(DependencyRulesTest, OneRuleForTheOutputAndOneForEachPrerequisite) {
  EXPECT_EQ(dependency_rules("out img", {"demo.auto", "prog.bin", "d$.bin"}),
            "out\\ img: demo.auto prog.bin d$$.bin\n"
            "\n"
            "demo.auto:\n"
            "\n"
            "prog.bin:\n"
            "\n"
            "d$$.bin:\n");
}

// One bad name refuses the whole text, whether it is the output or a later prerequisite; the good
// names before it don't yield a partial rule.
TEST(DependencyRulesTest, ANameTheRulesCantCarryWritesNothing) {
  EXPECT_EQ(dependency_rules("out\n", {"demo.auto"}), std::nullopt);
  EXPECT_EQ(dependency_rules("out", {"demo.auto", "a\rb"}), std::nullopt);
  EXPECT_EQ(dependency_rules("out", {"demo.auto", ".IGNORE"}), std::nullopt);
}

class DependencyFileTest : public TestFolder {
 protected:
  std::vector<std::string> names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  /// The name this process's first try at a new file takes.
  std::string first_new_name() {
    return "dep.d." + std::to_string(current_pid()) + ".0.tmp";
  }

  // A member of the fixture, so it outlives the DependencyFile objects, which are locals of the
  // test bodies.
  DiskWrittenFiles disk_;
};

TEST_F(DependencyFileTest, TakesTheDependencyFilesPlaceOnceKept) {
  put("dep.d", "earlier");
  {
    DependencyFile file(path("dep.d").c_str(), "auto", "out", disk_);
    ASSERT_EQ(file.create(), 0);
    file.add_data_file("a");
    file.add_data_file("b");
    file.add_data_file("a");
    ASSERT_EQ(file.write(), 0);
    EXPECT_EQ(content("dep.d"), "earlier");
    ASSERT_EQ(file.keep(), 0);
  }
  EXPECT_EQ(content("dep.d"), "out: auto a b\n\nauto:\n\na:\n\nb:\n");
  EXPECT_EQ(names(), std::vector<std::string>{"dep.d"});
}

TEST_F(DependencyFileTest, LeavesNothingNewUnlessKept) {
  put("dep.d", "earlier");
  for (bool written : {false, true}) {
    DependencyFile file(path("dep.d").c_str(), "auto", "out", disk_);
    ASSERT_EQ(file.create(), 0);
    if (written) {
      ASSERT_EQ(file.write(), 0);
    }
  }
  EXPECT_EQ(content("dep.d"), "earlier");
  EXPECT_EQ(names(), std::vector<std::string>{"dep.d"});
}

TEST_F(DependencyFileTest, NeverTakesAFileThatIsThere) {
  put(first_new_name(), "someone else's");
  {
    DependencyFile file(path("dep.d").c_str(), "auto", "out", disk_);
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(file.write(), 0);
    ASSERT_EQ(file.keep(), 0);
  }
  EXPECT_EQ(content(first_new_name()), "someone else's");
  EXPECT_EQ(content("dep.d"), "out: auto\n\nauto:\n");
}

TEST_F(DependencyFileTest, ANameTheRulesCantCarryFailsTheWrite) {
  DependencyFile file(path("dep.d").c_str(), "auto", "out\n", disk_);
  ASSERT_EQ(file.create(), 0);
  EXPECT_EQ(file.write(), EINVAL);
}

TEST_F(DependencyFileTest, ReplacesWhatALinkLeadsToAndKeepsTheLink) {
  // Relative targets, as links hold them, from a folder beside the test's
  // working folder; the last one leads to no file yet.
  std::filesystem::create_directory(path("sub"));
  std::filesystem::create_symlink("next.d", path("sub/dep.d"));
  std::filesystem::create_symlink("../real.d", path("sub/next.d"));
  {
    DependencyFile file(path("sub/dep.d").c_str(), "auto", "out", disk_);
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(file.write(), 0);
    ASSERT_EQ(file.keep(), 0);
  }
  EXPECT_EQ(std::filesystem::read_symlink(path("sub/dep.d")), "next.d");
  EXPECT_EQ(std::filesystem::read_symlink(path("sub/next.d")), "../real.d");
  EXPECT_EQ(content("real.d"), "out: auto\n\nauto:\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"real.d", "sub"}));
}

TEST_F(DependencyFileTest, LinksInALoopFailTheCreate) {
  std::filesystem::create_symlink("b.d", path("a.d"));
  std::filesystem::create_symlink("a.d", path("b.d"));
  DependencyFile file(path("a.d").c_str(), "auto", "out", disk_);
  EXPECT_EQ(file.create(), ELOOP);
}

}  // namespace
