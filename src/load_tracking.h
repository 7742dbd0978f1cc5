#ifndef NIMBREL_LOAD_TRACKING_H
#define NIMBREL_LOAD_TRACKING_H

// What the loads keep track of when an option asks for it: which load
// wrote each image byte, for the overlap report and the map.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "byte_owners.h"
#include "load_history.h"
#include "overlap_mode.h"

/// The owner of each image byte, the loads, and the overlap report.
class LoadTracking {
 public:
  /// For an image of `image_size` bytes and a run of about
  /// `expected_loads` loads. Throws std::bad_alloc when the memory can't be
  /// had.
  LoadTracking(OverlapMode mode, std::uint32_t image_size,
               std::size_t expected_loads);

  /// Reads exactly `count` more bytes of the data file into `destination`;
  /// false when that fails.
  using Read = std::function<bool(unsigned char* destination, std::size_t count)>;

  enum class Outcome { loaded, read_failed, refused };

  /// Loads the data file `name`, at `address`, into `destination`, which
  /// is image offset `start`, `length` bytes of it, through `read`, and
  /// makes it the owner of those bytes. Reports, on `err`, what the mode
  /// asks of the runs of bytes it takes from earlier loads: read_failed when a
  /// read fails, refused (with the closing line printed) when the mode
  /// refuses the load.
  Outcome load(std::string_view name, std::uint32_t address,
               std::uint32_t start, unsigned char* destination,
               std::uint32_t length, const Read& read, std::FILE* err);

  const ByteOwners& owners() const { return owners_; }
  const LoadHistory& history() const { return history_; }

 private:
  /// Bytes that one load takes from one earlier load.
  struct Overlap {
    std::uint32_t earlier;
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t differing;
  };

  /// Reports `overlap` of the load `name` as the mode asks; whether the
  /// mode refuses the load for it.
  bool report(std::string_view name, const Overlap& overlap,
              std::FILE* err) const;

  OverlapMode mode_;
  ByteOwners owners_;
  LoadHistory history_;
  /// Where a load's bytes arrive before they are held against the bytes
  /// they replace, a piece at a time; only when overlaps are reported.
  std::unique_ptr<unsigned char[]> piece_;
};

#endif
