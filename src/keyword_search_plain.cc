#include "keyword_search.h"

const unsigned char* find_keyword(const unsigned char* begin,
                                  const unsigned char* end) {
  return find_keyword_plain(begin, end);
}
