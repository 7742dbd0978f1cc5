#ifndef NIMBREL_BENCH_TOUCH_EVERY_BYTE_H
#define NIMBREL_BENCH_TOUCH_EVERY_BYTE_H

#include <cstddef>
#include <cstdint>

/// Reads each of the `count` bytes at `bytes` once, with the fastest vector
/// loads the build has, and folds them into a value that depends on them all.
std::uint64_t touch_every_byte(const unsigned char* bytes, std::size_t count);

/// The same as touch_every_byte, asking for each cache line `ahead` bytes
/// before it is read, as the AVX2 and AVX-512 forms of the keyword search
/// do.
std::uint64_t touch_every_byte_prefetching(const unsigned char* bytes,
                                           std::size_t count,
                                           std::size_t ahead);

/// Reads the bytes as a keyword search that loads each of the two bytes it
/// tests must: each one twice, from the places 2 and 6 bytes after each
/// place, with the same loads, and folds them as touch_every_byte does. The loads
/// alone, without a test: what no such filter can go below.
std::uint64_t load_as_the_filter_does(const unsigned char* bytes,
                                      std::size_t count);

#endif
