#ifndef NIMBREL_KEYWORD_SEARCH_FORMS_H
#define NIMBREL_KEYWORD_SEARCH_FORMS_H

// The vector forms of the keyword search, each in a file of its own that
// is built with its instruction set, and the processor checks that say
// which of them may run.

/// Tests 64 places a round with SSE2.
const unsigned char* find_keyword_sse2(const unsigned char* begin,
                                       const unsigned char* end);
/// Tests 64 places a round with AVX2; only for a processor that has it.
const unsigned char* find_keyword_avx2(const unsigned char* begin,
                                       const unsigned char* end);
/// Tests 16 places a round with NEON.
const unsigned char* find_keyword_neon(const unsigned char* begin,
                                       const unsigned char* end);

/// Whether this processor, and the system, run AVX2 instructions.
bool processor_has_avx2();

#endif
