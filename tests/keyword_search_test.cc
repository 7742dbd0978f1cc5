#include "keyword_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

/// Where each search finds the keyword first in `text`, from `from` on.
void expect_found_at(const std::string& text, std::size_t from,
                     std::size_t expected) {
  const unsigned char* end = bytes(text) + text.size();
  EXPECT_EQ(find_keyword(bytes(text) + from, end) - bytes(text),
            static_cast<std::ptrdiff_t>(expected))
      << "find_keyword from " << from << " in " << testing::PrintToString(text);
  EXPECT_EQ(find_keyword_plain(bytes(text) + from, end) - bytes(text),
            static_cast<std::ptrdiff_t>(expected))
      << "find_keyword_plain from " << from << " in "
      << testing::PrintToString(text);
}

TEST(KeywordSearchTest, FindsTheFirstWholeKeywordAtEveryPlace) {
  // At each place in texts long enough for every lane of a vector, near
  // misses before it, and cut by the end of the text.
  for (std::size_t place = 0; place < 70; ++place) {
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

TEST(KeywordSearchTest, FoldsOnlyTheAsciiLetters) {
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

/// The first place from `begin` at which keyword_at holds, tried one by one.
const unsigned char* first_keyword(const unsigned char* begin,
                                   const unsigned char* end) {
  for (const unsigned char* at = begin; end - at >= 12; ++at)
    if (keyword_at(at)) return at;
  return end;
}

TEST(KeywordSearchTest, AgreesWithTryingEveryPlaceOnRandomText) {
  // Text drawn from the keyword's own bytes, so that near misses abound.
  std::mt19937 random(5);
  const std::string alphabet = "localdLOCALD  \t\r\nx";
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    if (round % 3 == 0)
      text.insert(random() % (text.size() + 1), "local dload ");
    const unsigned char* end = bytes(text) + text.size();
    for (std::size_t from = 0; from <= text.size(); from += 7) {
      const unsigned char* expected = first_keyword(bytes(text) + from, end);
      ASSERT_EQ(find_keyword(bytes(text) + from, end), expected)
          << testing::PrintToString(text) << " from " << from;
      ASSERT_EQ(find_keyword_plain(bytes(text) + from, end), expected)
          << testing::PrintToString(text) << " from " << from;
    }
  }
}

}  // namespace
