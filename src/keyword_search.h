#ifndef NIMBREL_KEYWORD_SEARCH_H
#define NIMBREL_KEYWORD_SEARCH_H

// The search for the keyword that starts a load directive, "local dload "
// in any letter case. It comes in a portable form that every build has and
// in the vector forms of the processor family it is built for; find_keyword
// uses the widest form that the processor it runs on has, chosen once.

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The vector forms, each in a file of its own that is built with its
// instruction set; only keyword_search_forms() knows which the build has.

/// Tests 64 places a round with SSE2.
const unsigned char* find_keyword_sse2(const unsigned char* begin,
                                       const unsigned char* end);
/// Tests 64 places a round with AVX2; only for a processor that has it.
const unsigned char* find_keyword_avx2(const unsigned char* begin,
                                       const unsigned char* end);
/// Tests 16 places a round with NEON.
const unsigned char* find_keyword_neon(const unsigned char* begin,
                                       const unsigned char* end);

using KeywordSearch = const unsigned char* (*)(const unsigned char* begin,
                                               const unsigned char* end);

/// One form of the search that this build has.
struct KeywordSearchForm {
  const char* name;
  KeywordSearch search;
  /// Whether the processor the tool runs on has its instructions.
  bool runs_here;
};

/// Every form of the search this build has, narrowest first: the portable
/// one, then the vector forms. The tests and the fuzzer try each one.
std::vector<KeywordSearchForm> keyword_search_forms();

/// The form find_keyword uses: at first, the widest that the processor runs.
KeywordSearch chosen_keyword_search();

/// Makes find_keyword use `search`, which the processor must run: for the
/// tests, to try each form through the scan.
void force_keyword_search(KeywordSearch search);

/// The place of the lowest set bit of `bits`, which must not be 0: the
/// processor's own instruction for it.
unsigned lowest_set_bit(std::uint64_t bits);

/// The walk of the vector forms of find_keyword, 64 places at a time:
/// `candidates(at)` reads the 64 + kKeywordLength - 1 bytes at `at`, the
/// first of its loads at `at + kFirstLoad`, and returns a bit for each place
/// where the keyword may start, the lowest for `at`; the whole keyword is
/// compared only there, lowest place first. The blocks start where that
/// first load begins a cache line, so that fewer loads straddle two lines;
/// the places before the first such block are tested as a block cut short.
/// The last places go to find_keyword_plain.
template <std::size_t kFirstLoad, typename Candidates>
const unsigned char* find_keyword_by_blocks(const unsigned char* begin,
                                            const unsigned char* end,
                                            Candidates candidates) {
  constexpr std::size_t kWidth = 64, kRead = kWidth + kKeywordLength - 1;
  const unsigned char* at = begin;
  if (static_cast<std::size_t>(end - at) < kRead)
    return find_keyword_plain(at, end);
  auto first_load = reinterpret_cast<std::uintptr_t>(at) + kFirstLoad;
  auto cut = static_cast<std::size_t>(-first_load % kWidth);
  std::uint64_t places =
      cut == 0 ? 0 : candidates(at) & ((std::uint64_t{1} << cut) - 1);
  for (;;) {
    for (; places != 0; places &= places - 1) {
      const unsigned char* place = at + lowest_set_bit(places);
      if (keyword_at(place)) return place;
    }
    at += cut;
    cut = kWidth;
    // The blocks without a candidate, in a loop of their own that calls
    // nothing, so that the vector constants stay in their registers.
    while (static_cast<std::size_t>(end - at) >= kRead &&
           (places = candidates(at)) == 0)
      at += kWidth;
    if (places == 0) return find_keyword_plain(at, end);
  }
}

#endif
