#include "keyword_search.h"
#include "keyword_search_forms.h"

// Every ARM64 processor has NEON.
std::vector<KeywordSearchForm> keyword_search_forms() {
  return {{"plain", find_keyword_plain, true},
          {"neon", find_keyword_neon, true}};
}
