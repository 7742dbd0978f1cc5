#ifndef NIMBREL_BYTE_OWNERS_H
#define NIMBREL_BYTE_OWNERS_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image_memory.h"

/// Which load last wrote each byte of the image: its owner. Loads are
/// numbered from 0 in load order. Costs four bytes an image byte, and only
/// for the pages that loads reach.
class ByteOwners {
 public:
  /// How many loads can own bytes: numbers 0 to kMaxLoads - 1.
  static constexpr std::uint32_t kMaxLoads = 0xFFFFFFFFu;

  /// Owners for `size` bytes, a power of two, none of them owned yet, for
  /// a run of about `expected_loads` loads. Throws std::bad_alloc when the
  /// memory can't be had.
  ByteOwners(std::uint32_t size, std::size_t expected_loads);

  /// Tells the owners how long the first load is, before it, so that they
  /// can choose the pages that serve the run best.
  void expect_first_load(std::uint32_t length);

  /// Consecutive offsets with one owner, or with none (`load` empty).
  struct Run {
    std::uint32_t start;
    std::uint32_t end;
    std::optional<std::uint32_t> load;
  };

  /// Calls `visit` with each maximal run that lies in [start, end), in
  /// increasing order: together they cover it exactly.
  template <typename Visit>
  void for_each_run(std::uint32_t start, std::uint32_t end,
                    Visit&& visit) const {
    while (start < end) {
      std::uint32_t owner = owners()[start];
      std::uint32_t run_end = end_of_run(start, end);
      visit(Run{start, run_end,
                owner == kNone ? std::nullopt
                               : std::optional<std::uint32_t>(owner - 1)});
      start = run_end;
    }
  }

  /// Makes `load` the owner of [start, end).
  void take(std::uint32_t start, std::uint32_t end, std::uint32_t load);

 private:
  // Stored as the load's number plus one, so that zeroed memory owns
  // nothing.
  static constexpr std::uint32_t kNone = 0;

  std::uint32_t* owners() const {
    return reinterpret_cast<std::uint32_t*>(memory_.bytes());
  }

  /// The end of the run that begins at `start`, at most `end`.
  std::uint32_t end_of_run(std::uint32_t start, std::uint32_t end) const;

  ImageMemory memory_;
  std::size_t expected_loads_;
};

#endif
