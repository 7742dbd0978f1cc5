#ifndef NIMBREL_LOADED_BYTES_H
#define NIMBREL_LOADED_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

/// Which bytes of the image any load wrote, whichever load it was: one bit
/// a byte, 256 KiB for the 2 MiB image, kept only when an option asks. The
/// system hands the bits out as zeros, and only the pages of them that are
/// used take memory.
class LoadedBytes {
 public:
  /// For an image of `size` bytes, none of them loaded. Throws
  /// std::bad_alloc when the memory can't be had.
  explicit LoadedBytes(std::uint32_t size);

  /// Marks [start, end) as loaded.
  void mark(std::uint32_t start, std::uint32_t end);

  /// How many bytes of [start, end) are loaded.
  std::uint32_t count(std::uint32_t start, std::uint32_t end) const;

  /// Calls `visit(run_start, run_end)` with each maximal run of bytes in
  /// [start, end) that no load wrote, in increasing order.
  template <typename Visit>
  void for_each_unloaded_run(std::uint32_t start, std::uint32_t end,
                             Visit&& visit) const {
    for_each_run(false, start, end, visit);
  }

  /// Calls `visit(run_start, run_end)` with each maximal run of bytes in
  /// [start, end) that a load wrote, in increasing order.
  template <typename Visit>
  void for_each_loaded_run(std::uint32_t start, std::uint32_t end,
                           Visit&& visit) const {
    for_each_run(true, start, end, visit);
  }

 private:
  /// Calls `visit` with each maximal run in [start, end) of bytes that are
  /// loaded (`loaded`) or not.
  template <typename Visit>
  void for_each_run(bool loaded, std::uint32_t start, std::uint32_t end,
                    Visit& visit) const {
    while (start < end) {
      std::uint32_t run_start = next_with(start, end, loaded);
      if (run_start == end) return;
      std::uint32_t run_end = next_with(run_start, end, !loaded);
      visit(run_start, run_end);
      start = run_end;
    }
  }

  using Word = std::uint64_t;
  static constexpr std::uint32_t kWordBits = 64;

  bool is_loaded(std::uint32_t offset) const {
    return (words_[offset / kWordBits] >> (offset % kWordBits)) & 1;
  }
  /// The words that a run of bytes covers: the first and the last, and the
  /// run's bits in each; one word's are in both when the two are the same.
  struct WordSpan {
    std::uint32_t first, last;
    Word first_bits, last_bits;
  };
  /// The span of [start, end), start < end.
  static WordSpan span_of(std::uint32_t start, std::uint32_t end);
  /// The first offset in [from, end) that is loaded (`loaded`) or not;
  /// `end` when there is none.
  std::uint32_t next_with(std::uint32_t from, std::uint32_t end,
                          bool loaded) const;

  struct Free {
    void operator()(Word* words) const { std::free(words); }
  };
  std::unique_ptr<Word[], Free> words_;
};

#endif
