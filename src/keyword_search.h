#ifndef NIMBREL_KEYWORD_SEARCH_H
#define NIMBREL_KEYWORD_SEARCH_H

// The search for the keyword that starts a load directive, "local dload "
// in any letter case. find_keyword comes in one form per processor family,
// chosen when the tool is configured; find_keyword_plain is the portable
// form that every build has.

#include <cstddef>
#include <cstdint>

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

/// The walk of the vector forms of find_keyword, `kWidth` places at a time:
/// `candidates(at)` reads the kWidth + kKeywordLength - 1 bytes at `at` and
/// returns a bit for each place where the keyword may start, the lowest for
/// `at`; the whole keyword is compared only there. The last places go to
/// find_keyword_plain.
template <std::size_t kWidth, typename Candidates>
const unsigned char* find_keyword_by_blocks(const unsigned char* begin,
                                            const unsigned char* end,
                                            Candidates candidates) {
  static_assert(kWidth <= 64, "one bit a place in 64 bits");
  const unsigned char* at = begin;
  for (; static_cast<std::size_t>(end - at) >= kWidth + kKeywordLength - 1;
       at += kWidth) {
    std::uint64_t places = candidates(at);
    for (std::size_t i = 0; places != 0; ++i, places >>= 1) {
      if ((places & 1) && keyword_at(at + i)) return at + i;
    }
  }
  return find_keyword_plain(at, end);
}

#endif
