#ifndef NIMBREL_LOAD_TRACKING_H
#define NIMBREL_LOAD_TRACKING_H

// What the loads keep track of when an option asks for it: which load
// wrote each image byte, for the overlap report and the map.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "byte_owners.h"
#include "load_history.h"
#include "overlap_mode.h"

/// The owner of each image byte, the loads, and the overlap report. It is
/// told of each load as it begins, of its bytes before they are written,
/// when it compares them, and of its end.
class LoadTracking {
 public:
  /// For an image of `image_size` bytes and a run of about
  /// `expected_loads` loads. Throws std::bad_alloc when the memory can't be
  /// had.
  LoadTracking(OverlapMode mode, std::uint32_t image_size,
               std::size_t expected_loads);

  /// Begins the load of the data file `name`, at `address`, over the image
  /// offsets [start, end).
  void begin_load(std::string_view name, std::uint32_t address,
                  std::uint32_t start, std::uint32_t end);

  /// Whether the mode holds a load's bytes against those they replace:
  /// they are then shown to about_to_write before they are written.
  bool compares_bytes() const { return mode_ != OverlapMode::allow; }

  /// Told that the load begun last is about to write the `count` bytes at
  /// `piece` at image offset `at`, over `replaced`, the image's bytes
  /// there; its pieces come in order. Reports on `err`, as the mode asks,
  /// each run of bytes taken from one earlier load once the run has ended.
  void about_to_write(std::uint32_t at, const unsigned char* piece,
                      std::uint32_t count, const unsigned char* replaced,
                      std::FILE* err);

  /// Ends the load begun last, once its bytes are written: it owns them.
  /// Reports the run still open; whether the mode refuses the load for the
  /// runs it took.
  bool end_load(std::FILE* err);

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

  /// Reports the run held in `pending_`, if any, as the mode asks, and
  /// lets it go.
  void end_pending(std::FILE* err);

  OverlapMode mode_;
  ByteOwners owners_;
  LoadHistory history_;
  // The load begun last: its number and the offsets it covers.
  std::uint32_t number_ = 0;
  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;
  // A run taken from one earlier load that may go on in the next piece.
  std::optional<Overlap> pending_;
  // Whether the mode refuses the load begun last.
  bool refused_ = false;
};

#endif
