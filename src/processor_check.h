#ifndef NIMBREL_PROCESSOR_CHECK_H
#define NIMBREL_PROCESSOR_CHECK_H

// Whether the processor, and the system, run the instructions of the
// keyword search's AVX2 and AVX-512 forms: built where the build has either
// form, for the table of forms to ask once when the tool starts.

/// Whether this processor, and the system, run AVX2 instructions.
bool processor_has_avx2();

/// Whether this processor, and the system, run AVX-512 F and BW.
bool processor_has_avx512();

#endif
