#ifndef NIMBREL_KEYWORD_SEARCH_H
#define NIMBREL_KEYWORD_SEARCH_H

// The search for the keyword that starts a load directive, "local dload "
// in any letter case. find_keyword comes in one form per processor family,
// chosen when the tool is configured; find_keyword_plain is the portable
// form that every build has.

#include <cstddef>

constexpr std::size_t kKeywordLength = 12;

/// Whether the keyword stands at `text`, which must have kKeywordLength
/// bytes. Only the ASCII letters are folded.
bool keyword_at(const unsigned char* text);

/// The first place in [begin, end) at which the whole keyword stands, or
/// `end` when there is none.
const unsigned char* find_keyword(const unsigned char* begin,
                                  const unsigned char* end);

/// The same as find_keyword, in portable C++.
const unsigned char* find_keyword_plain(const unsigned char* begin,
                                        const unsigned char* end);

/// The walk of the vector forms of find_keyword: `may_start(at)` tells, from
/// the kKeywordBlock + kKeywordLength - 1 bytes at `at`, whether the keyword
/// may start at any of the kKeywordBlock places from `at`; the whole keyword
/// is compared only there. The last places go to find_keyword_plain.
constexpr std::size_t kKeywordBlock = 16;
template <typename MayStart>
const unsigned char* find_keyword_by_blocks(const unsigned char* begin,
                                            const unsigned char* end,
                                            MayStart may_start) {
  const unsigned char* at = begin;
  for (;
       static_cast<std::size_t>(end - at) >= kKeywordBlock + kKeywordLength - 1;
       at += kKeywordBlock) {
    if (may_start(at)) {
      for (std::size_t i = 0; i < kKeywordBlock; ++i) {
        if (keyword_at(at + i)) return at + i;
      }
    }
  }
  return find_keyword_plain(at, end);
}

#endif
