#include "keyword_search.h"
#include "keyword_search_forms.h"

// For a compiler that can't build the AVX2 form. Every x86-64 processor has
// SSE2.
std::vector<KeywordSearchForm> keyword_search_forms() {
  return {{"plain", find_keyword_plain, true},
          {"sse2", find_keyword_sse2, true}};
}
