#include "dependency_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "case_name.h"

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

}  // namespace
