#ifndef NIMBREL_OVERLAP_MODE_H
#define NIMBREL_OVERLAP_MODE_H

/// What a load does where it writes bytes that an earlier load wrote.
enum class OverlapMode {
  /// Nothing.
  allow,
  /// Reports each run of bytes it takes from one earlier load.
  warn,
  /// Reports each such run whose bytes change, and fails if there is one.
  identical,
  /// Reports each such run, and fails if there is one.
  error,
};

#endif
