#ifndef NIMBREL_TESTS_ASSERTIONS_H
#define NIMBREL_TESTS_ASSERTIONS_H

#include <cassert>

/// Whether this build checks its assert()s: a build with NDEBUG leaves
/// them out, and a death test of one would run what it guards against.
inline bool assertions_checked() {
  bool checked = false;
  assert((checked = true));
  return checked;
}

#endif
