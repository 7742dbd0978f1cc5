#include "keyword_search_forms.h"

bool processor_has_avx2() {
  // Also false where the system doesn't save the AVX registers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
