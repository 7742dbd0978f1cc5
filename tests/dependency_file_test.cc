#include "dependency_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "system.h"

namespace {

struct NameCase {
  const char* what;
  std::string name;
  std::optional<std::string> written;
};

class RuleNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(RuleNameTest, WritesWhatMakeAndNinjaReadBack) {
  EXPECT_EQ(rule_name(GetParam().name), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RuleNameTest,
    testing::Values(
        NameCase{"plain", "data.bin", "data.bin"},
        NameCase{"blank", "a b", "a\\ b"},
        NameCase{"tab", "a\tb", "a\\\tb"},
        NameCase{"hash", "a#b", "a\\#b"},
        NameCase{"dollar", "a$b$$", "a$$b$$$$"},
        NameCase{"backslash before a blank", "a\\ b", "a\\\\\\ b"},
        NameCase{"two backslashes before a blank", "a\\\\ b",
                 "a\\\\\\\\\\ b"},
        NameCase{"backslash before a hash", "a\\#b", "a\\\\\\#b"},
        NameCase{"backslashes as separators stay", "dir\\sub\\a.bin",
                 "dir\\sub\\a.bin"},
        NameCase{"drive and separators", "C:\\data\\a b.bin",
                 "C:\\data\\a\\ b.bin"},
        NameCase{"other characters stay", "a%b:c;d'e\"f", "a%b:c;d'e\"f"},
        NameCase{"line feed", "a\nb", std::nullopt},
        NameCase{"carriage return", "a\rb", std::nullopt},
        NameCase{"ending in a backslash", "dir\\", std::nullopt},
        NameCase{"ending in two backslashes", "a\\\\", std::nullopt}),
    case_name<NameCase>);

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

TEST(DependencyRulesTest, ANameTheRulesCantCarryWritesNothing) {
  EXPECT_EQ(dependency_rules("out\n", {"demo.auto"}), std::nullopt);
  EXPECT_EQ(dependency_rules("out", {"demo.auto", "a\rb"}), std::nullopt);
}

/// A folder of the test's own, removed with everything in it.
class DependencyFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(testing::TempDir()) /
              ("dependency_file_test." + std::to_string(process_number()));
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(std::filesystem::create_directory(folder_));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const std::string& name) { return (folder_ / name).string(); }
  void put(const std::string& name, const std::string& content) {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  std::string content(const std::string& name) {
    std::ifstream file(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::vector<std::string> names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  /// The name this process's first try at a new file takes.
  std::string first_new_name() {
    return "dep.d." + std::to_string(process_number()) + ".0.tmp";
  }

  std::filesystem::path folder_;
};

TEST_F(DependencyFileTest, TakesTheDependencyFilesPlaceOnceKept) {
  put("dep.d", "earlier");
  {
    DependencyFile file(path("dep.d").c_str(), "out", "auto");
    ASSERT_TRUE(file.create());
    file.add_data_file("a");
    file.add_data_file("b");
    file.add_data_file("a");
    ASSERT_TRUE(file.write());
    EXPECT_EQ(content("dep.d"), "earlier");
    ASSERT_TRUE(file.keep());
  }
  EXPECT_EQ(content("dep.d"), "out: auto a b\n\nauto:\n\na:\n\nb:\n");
  EXPECT_EQ(names(), std::vector<std::string>{"dep.d"});
}

TEST_F(DependencyFileTest, LeavesNothingNewUnlessKept) {
  put("dep.d", "earlier");
  for (bool written : {false, true}) {
    DependencyFile file(path("dep.d").c_str(), "out", "auto");
    ASSERT_TRUE(file.create());
    if (written) {
      ASSERT_TRUE(file.write());
    }
  }
  EXPECT_EQ(content("dep.d"), "earlier");
  EXPECT_EQ(names(), std::vector<std::string>{"dep.d"});
}

TEST_F(DependencyFileTest, NeverTakesAFileThatIsThere) {
  put(first_new_name(), "someone else's");
  {
    DependencyFile file(path("dep.d").c_str(), "out", "auto");
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(file.write());
    ASSERT_TRUE(file.keep());
  }
  EXPECT_EQ(content(first_new_name()), "someone else's");
  EXPECT_EQ(content("dep.d"), "out: auto\n\nauto:\n");
}

TEST_F(DependencyFileTest, ANameTheRulesCantCarryFailsTheWrite) {
  DependencyFile file(path("dep.d").c_str(), "out\n", "auto");
  ASSERT_TRUE(file.create());
  errno = 0;
  EXPECT_FALSE(file.write());
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
