#ifndef NIMBREL_KEYWORD_SEARCH_H
#define NIMBREL_KEYWORD_SEARCH_H

// The search for the keyword that starts a load directive, "local dload "
// in any letter case. It comes in a portable form that every build has and
// in the vector forms of the processor family it is built for; find_keyword
// uses the widest form that the processor it runs on has, chosen once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bits.h"

constexpr std::size_t kKeywordLength = 12;

/// Whether the keyword stands at `text`, which must have kKeywordLength
/// bytes. Only the ASCII letters are folded.
bool keyword_at(const unsigned char* text);

/// The first place in [begin, end) at which the whole keyword stands, or
/// `end` when there is none.
const unsigned char* find_keyword(const unsigned char* begin,
                                  const unsigned char* end);

/// The same as find_keyword, in portable C++: the form every build has, and
/// the one the vector forms leave the text's last places to.
const unsigned char* find_keyword_plain(const unsigned char* begin,
                                        const unsigned char* end);

// The vector forms, each in a file of its own that is built with its
// instruction set; only keyword_search_forms() knows which the build has.

/// Tests 64 places a round with SSE2.
const unsigned char* find_keyword_sse2(const unsigned char* begin,
                                       const unsigned char* end);
/// Tests 128 places a round with AVX2; only for a processor that has it.
const unsigned char* find_keyword_avx2(const unsigned char* begin,
                                       const unsigned char* end);
/// Tests 256 places a round with AVX-512 (F and BW); only for a processor
/// that has it.
const unsigned char* find_keyword_avx512(const unsigned char* begin,
                                         const unsigned char* end);
/// Tests 64 places a round with NEON.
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

/// Where the c and the d that the vector forms test first lie in the
/// keyword: two of its bytes that ordinary text rarely has four apart.
constexpr std::size_t kAtC = 2, kAtD = 6;

/// The bit that sets an ASCII capital letter apart from its small one. OR
/// with it makes a capital letter its small one, leaves a small one as it
/// is and turns no other byte into a small letter, so that a vector form
/// folds the case of the c and the d it tests with one instruction.
constexpr unsigned char kCaseBit = 0x20;

/// How far ahead of a round the AVX2 and AVX-512 forms ask for the cache
/// lines: from memory rather than the cache, the hardware's own prefetching
/// leaves the search waiting, and asking 8 KiB ahead made the AVX-512 form
/// 10% faster there and the AVX2 form a third faster at 20 MiB.
constexpr std::size_t kFetchAhead = 8192;

/// The walk of the vector forms of find_keyword, 64 * kWords places a
/// round. `candidates(at, places, follows)` reads the 64 * kWords +
/// kKeywordLength - 1 bytes at `at`, the first of its loads at
/// `at + kFirstLoad`, and says whether the keyword may start at any of the
/// round's places; if so it sets `places`, kWords words, a bit for each
/// place where it may, the lowest bit of the first word for `at`. `follows`
/// says that the round starts where the last one tested ended, so that a
/// form may use again what it loaded there. The whole keyword is compared
/// only at those places, lowest first. The rounds start where that first
/// load begins a cache line, so that fewer loads straddle two lines; the
/// places before the first such round are tested as a round cut short. The
/// last places go to find_keyword_plain.
template <std::size_t kWords, std::size_t kFirstLoad, typename Candidates>
const unsigned char* find_keyword_by_rounds(const unsigned char* begin,
                                            const unsigned char* end,
                                            Candidates candidates) {
  constexpr std::size_t kLine = 64, kWidth = kLine * kWords,
                        kRead = kWidth + kKeywordLength - 1;
  const unsigned char* at = begin;
  if (static_cast<std::size_t>(end - at) < kRead)
    return find_keyword_plain(at, end);
  auto first_load = reinterpret_cast<std::uintptr_t>(at) + kFirstLoad;
  auto cut = static_cast<std::size_t>(-first_load % kLine);
  std::uint64_t places[kWords] = {};
  if (cut != 0 && candidates(at, places, false)) {
    places[0] &= (std::uint64_t{1} << cut) - 1;
    for (std::size_t word = 1; word < kWords; ++word) places[word] = 0;
  }
  for (bool follows = false;; follows = true) {
    for (std::size_t word = 0; word < kWords; ++word) {
      for (; places[word] != 0; places[word] &= places[word] - 1) {
        const unsigned char* place =
            at + kLine * word + lowest_set_bit(places[word]);
        if (keyword_at(place)) return place;
      }
    }
    at += cut;
    cut = kWidth;
    if (!follows) {
      if (static_cast<std::size_t>(end - at) < kRead)
        return find_keyword_plain(at, end);
      if (candidates(at, places, false)) continue;
      at += kWidth;
    }
    // The rounds without a candidate, in a loop of their own that calls
    // nothing, so that the vector constants stay in their registers.
    while (static_cast<std::size_t>(end - at) >= kRead &&
           !candidates(at, places, true))
      at += kWidth;
    if (static_cast<std::size_t>(end - at) < kRead)
      return find_keyword_plain(at, end);
  }
}

#endif
