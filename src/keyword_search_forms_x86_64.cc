/*
 * Builds the table of three forms, asking the processor about AVX2 on each call.
 */
#include "keyword_search.h"
#include "keyword_search_forms.h"

// Every x86-64 processor has SSE2.
std::vector<KeywordSearchForm> keyword_search_forms() {
  return {{"plain", find_keyword_plain, true},
          {"sse2", find_keyword_sse2, true},
          {"avx2", find_keyword_avx2, processor_has_avx2()}};
}
