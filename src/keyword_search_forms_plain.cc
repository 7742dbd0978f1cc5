/*
 * Lists the portable search alone, which needs no processor check.
 */
#include "keyword_search.h"

std::vector<KeywordSearchForm> keyword_search_forms() {
  return {{"plain", find_keyword_plain, true}};
}
