#ifndef NIMBREL_KEYWORD_SEARCH_SEAM_H
#define NIMBREL_KEYWORD_SEARCH_SEAM_H

// The tests' and the fuzzer's way into the choice that find_keyword makes
// when the tool starts; the tool itself never changes it.

#include "keyword_search.h"

/// The form find_keyword uses: at first, the widest that the processor runs.
KeywordSearch chosen_keyword_search();

/// Makes find_keyword use `search`, which the processor must run: to try
/// each form through the scan.
void force_keyword_search(KeywordSearch search);

#endif
