// The portable form of the search and what the vector forms share with it:
// the whole keyword's test. The vector forms call these and the table of
// forms calls them all; nothing here calls back.

#include "keyword_search.h"

#include <array>

namespace {

constexpr char kKeyword[] = "local dload ";
static_assert(sizeof kKeyword - 1 == kKeywordLength, "keyword length");

unsigned char fold_case(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

/// For each byte, how far the keyword can move on when that byte is under
/// its last place and it doesn't match there: to where the byte would meet
/// its last earlier occurrence in the keyword, or past it.
std::array<unsigned char, 256> make_shifts() {
  std::array<unsigned char, 256> shifts;
  shifts.fill(kKeywordLength);
  for (std::size_t i = 0; i + 1 < kKeywordLength; ++i) {
    auto distance = static_cast<unsigned char>(kKeywordLength - 1 - i);
    auto byte = static_cast<unsigned char>(kKeyword[i]);
    shifts[byte] = distance;
    if (byte >= 'a' && byte <= 'z') shifts[byte - ('a' - 'A')] = distance;
  }
  return shifts;
}

}  // namespace

bool keyword_at(const unsigned char* text) {
  for (std::size_t i = 0; i < kKeywordLength; ++i) {
    if (fold_case(text[i]) != static_cast<unsigned char>(kKeyword[i]))
      return false;
  }
  return true;
}

const unsigned char* find_keyword_plain(const unsigned char* begin,
                                        const unsigned char* end) {
  static const std::array<unsigned char, 256> shifts = make_shifts();
  for (const unsigned char* at = begin;
       static_cast<std::size_t>(end - at) >= kKeywordLength;
       at += shifts[at[kKeywordLength - 1]]) {
    if (keyword_at(at)) return at;
  }
  return end;
}
