/*
 * Builds a fresh map for each case of a table, adds its `old=new` pairs in order, and compares one
 * rewritten name with the expected one. The cases fix three rules: a later pair goes before an
 * earlier one, an old prefix matches only up to a separator or the name's end, and one pair at
 * most is applied. A second test covers the values that add() refuses.
 */
#include "prefix_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace {

struct PrefixCase {
  const char* what;
  // Added in this order, which decides the result: `/src=a` then `/src/sub=b` turns `/src/sub/x`
  // into `b/x`, the reverse order into `a/sub/x`.
  std::vector<const char*> pairs;
  const char* name;
  const char* mapped;
};

class PrefixMapTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixMapTest, RewritesTheStartOfANameByTheLastPairThatMatches) {
  const PrefixCase& c = GetParam();
  PrefixMap map;
  // A refused pair ends the case here, since apply() would then be tested against an incomplete
  // map.
  for (const char* pair : c.pairs) ASSERT_TRUE(map.add(pair)) << pair;
  EXPECT_EQ(map.apply(c.name), c.mapped);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrefixMapTest,
    testing::Values(
        PrefixCase{"no pair", {}, "/src/a.auto", "/src/a.auto"},
        PrefixCase{"a folder", {"/src=."}, "/src/a.auto", "./a.auto"},
        PrefixCase{"the whole name", {"/src/a.auto=x"}, "/src/a.auto", "x"},
        PrefixCase{"a longer name that only begins alike", {"/src=."},
                   "/srcs/a.auto", "/srcs/a.auto"},
        PrefixCase{"a prefix past the name", {"/src/a.auto/b=x"}, "/src/a.auto",
                   "/src/a.auto"},
        PrefixCase{"an empty new prefix drops the separator", {"/src="},
                   "/src/sub/a.auto", "sub/a.auto"},
        PrefixCase{"an empty new prefix for the whole name", {"/src="}, "/src",
                   ""},
        PrefixCase{"the last pair first", {"/src=a", "/src/sub=b"},
                   "/src/sub/x", "b/x"},
        PrefixCase{"the last that matches, not the longest",
                   {"/src/sub=b", "/src=a"}, "/src/sub/x", "a/sub/x"},
        PrefixCase{"an earlier pair when the last doesn't match",
                   {"/src=a", "/other=b"}, "/src/x", "a/x"},
        PrefixCase{"one pair only, not one after another", {"/a=/b", "/b=/c"},
                   "/a/x", "/b/x"},
        PrefixCase{"split at the first =", {"/s=t=u"}, "/s/x", "t=u/x"},
        PrefixCase{"a relative name", {"build=out"}, "build/x.img", "out/x.img"},
        PrefixCase{"letter case counts", {"/Src=."}, "/src/x", "/src/x"}),
    case_name<PrefixCase>);

TEST(PrefixMapRefusalTest, APairNeedsAnEqualsSignAndAnOldPrefix) {
  PrefixMap map;
  EXPECT_FALSE(map.add("/src"));
  EXPECT_FALSE(map.add("=x"));
  EXPECT_FALSE(map.add(""));
  // Only the old prefix has to be non-empty.
  EXPECT_TRUE(map.add("a="));
  // A refused value adds nothing.
  EXPECT_EQ(map.apply("/src/x"), "/src/x");
}

}  // namespace
