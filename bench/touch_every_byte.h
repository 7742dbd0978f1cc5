#ifndef NIMBREL_BENCH_TOUCH_EVERY_BYTE_H
#define NIMBREL_BENCH_TOUCH_EVERY_BYTE_H

#include <cstddef>
#include <cstdint>

/// Reads each of the `count` bytes at `bytes` once, with the widest loads
/// the build has, and folds them into a value that depends on them all.
std::uint64_t touch_every_byte(const unsigned char* bytes, std::size_t count);

#endif
