#include "keyword_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "keyword_search_seam.h"
#include "near_misses.h"

namespace {

const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Each case runs for every form of the search this build has, and for the
// one the tool chooses, skipping a form whose instructions the processor
// lacks.
class KeywordSearchTest : public testing::TestWithParam<KeywordSearchForm> {
 protected:
  void SetUp() override {
    if (!GetParam().runs_here)
      GTEST_SKIP() << "this processor has no " << GetParam().name;
  }

  /// Where the search finds the keyword first in `text`, from `from` on.
  void expect_found_at(const std::string& text, std::size_t from,
                       std::size_t expected) {
    const unsigned char* end = bytes(text) + text.size();
    EXPECT_EQ(GetParam().search(bytes(text) + from, end) - bytes(text),
              static_cast<std::ptrdiff_t>(expected))
        << "from " << from << " in " << testing::PrintToString(text);
  }
};

std::vector<KeywordSearchForm> forms_and_the_chosen_one() {
  std::vector<KeywordSearchForm> forms = keyword_search_forms();
  forms.push_back({"chosen", find_keyword, true});
  return forms;
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, KeywordSearchTest, testing::ValuesIn(forms_and_the_chosen_one()),
    [](const testing::TestParamInfo<KeywordSearchForm>& info) {
      return std::string(info.param.name);
    });

TEST_P(KeywordSearchTest, FindsTheFirstWholeKeywordAtEveryPlace) {
  // At each place in texts long enough for every lane of a vector in
  // rounds one after another, near misses before it, and cut by the end of
  // the text.
  for (std::size_t place = 0; place < 700; ++place) {
    std::string text = std::string(place, 'x') + "lOcAl DlOaD ";
    expect_found_at(text, 0, place);
    expect_found_at(text + std::string(40, '.'), 0, place);
    expect_found_at(std::string(text, 0, text.size() - 1), 0, text.size() - 1);
    std::string misses = std::string(place, ' ');
    for (std::size_t i = 0; i + 12 <= misses.size(); i += 12)
      misses.replace(i, 12, "local dloadx");
    expect_found_at(misses + "LOCAL DLOAD ", 0, misses.size());
  }
}

TEST_P(KeywordSearchTest, FindsTheFirstOfKeywordsALineApart) {
  // The first round, cut short where the text's loads come to a line's
  // start, shows candidates past the cut too, in each of its vectors: the
  // next round looks at those places again, and none of them may come
  // before an earlier keyword. Searched from every alignment, in texts long
  // enough for several rounds.
  std::string text(2048, 'x');
  for (std::size_t first : {0, 3, 17, 40, 63, 64, 100, 127, 130, 200, 255, 300})
    for (std::size_t apart : {12, 64, 128, 192}) {
      std::string keywords = text;
      keywords.replace(64 + first, 12, "local dload ");
      keywords.replace(64 + first + apart, 12, "local dload ");
      for (std::size_t from = 0; from < 64; ++from)
        expect_found_at(keywords, from, 64 + first);
    }
}

TEST_P(KeywordSearchTest, FoldsOnlyTheAsciiLetters) {
  // Setting bit 5 folds a capital, but would also turn a NUL into a blank.
  // Tab and NUL are no blank.
  for (const char* miss : {"local\0dload ", "local dload\0", "local\tdload ",
                           "lokal dload ", "local dloa  ",
                           "local\x80"
                           "dload "}) {
    std::string text = std::string(miss, 12) + std::string(40, '.');
    expect_found_at(text, 0, text.size());
  }
}

TEST_P(KeywordSearchTest, AgreesWithTryingEveryPlaceOnRandomText) {
  // Text drawn from the keyword's own bytes, so that near misses abound,
  // searched from places of every alignment.
  std::mt19937 random(5);
  for (int round = 0; round < 1000; ++round) {
    std::string text = near_misses(random, round % 3 == 0);
    // The first keyword from each place on, tried one place at a time.
    std::vector<std::size_t> first(text.size() + 1, text.size());
    for (std::size_t at = text.size(); at-- > 0;)
      first[at] = at + 12 <= text.size() && keyword_at(bytes(text) + at)
                      ? at
                      : first[at + 1];
    for (std::size_t from = 0; from <= text.size(); from += 5)
      ASSERT_EQ(GetParam().search(bytes(text) + from, bytes(text) + text.size()) -
                    bytes(text),
                static_cast<std::ptrdiff_t>(first[from]))
          << testing::PrintToString(text) << " from " << from;
  }
}

TEST(KeywordSearchChoiceTest, UsesTheWidestFormThisProcessorRuns) {
  // The forms are listed narrowest first; the portable one runs anywhere.
  std::vector<KeywordSearchForm> forms = keyword_search_forms();
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(forms.front().search, find_keyword_plain);
  const KeywordSearchForm* widest = nullptr;
  for (const KeywordSearchForm& form : forms)
    if (form.runs_here) widest = &form;
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(chosen_keyword_search(), widest->search) << "widest: " << widest->name;
}

}  // namespace
