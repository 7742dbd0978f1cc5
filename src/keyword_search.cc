// The table of the search's forms, and the one choice among them that
// find_keyword makes when the tool starts. The forms themselves are in
// keyword_search_plain.cc and the files of the vector forms; the table asks
// processor_check.cc whether the processor runs them.

#include "keyword_search.h"

#include "keyword_search_seam.h"
#include "processor_check.h"

std::vector<KeywordSearchForm> keyword_search_forms() {
  // The vector forms of this processor family that the build has.
  // NIMBREL_PLAIN_SCAN builds none; NIMBREL_AVX2_SEARCH and
  // NIMBREL_AVX512_SEARCH say that the AVX2 and the AVX-512 files were built.
  return {
      {"plain", find_keyword_plain, true},
#if NIMBREL_PLAIN_SCAN
#elif defined(__x86_64__) || defined(_M_X64)
      // Every x86-64 processor has SSE2.
      {"sse2", find_keyword_sse2, true},
#if NIMBREL_AVX2_SEARCH
      {"avx2", find_keyword_avx2, processor_has_avx2()},
#endif
#if NIMBREL_AVX512_SEARCH
      {"avx512", find_keyword_avx512, processor_has_avx512()},
#endif
#elif defined(__aarch64__) || defined(_M_ARM64)
      // Every ARM64 processor has NEON.
      {"neon", find_keyword_neon, true},
#endif
  };
}

namespace {

/// The last of the forms, narrowest first, that this processor runs.
KeywordSearch widest_search() {
  KeywordSearch widest = find_keyword_plain;
  for (const KeywordSearchForm& form : keyword_search_forms())
    if (form.runs_here) widest = form.search;
  return widest;
}

// The processor is asked once, when the tool starts.
KeywordSearch chosen_search = widest_search();

}  // namespace

const unsigned char* find_keyword(const unsigned char* begin,
                                  const unsigned char* end) {
  return chosen_search(begin, end);
}

KeywordSearch chosen_keyword_search() { return chosen_search; }

void force_keyword_search(KeywordSearch search) { chosen_search = search; }
