/*
 * Finds which earlier loads a new load overwrites and decides whether the mode refuses it.
 * begin_load numbers the load; when bytes are compared, about_to_write walks the old owners piece
 * by piece before the image changes, and end_load closes the last run. One open run is carried in
 * `pending_` across pieces, so an overlap is reported once, not once a piece.
 */
#include "load_tracking.h"

#include <new>

#include "error_report.h"

namespace {

std::uint32_t count_differing(const unsigned char* a, const unsigned char* b,
                              std::uint32_t count) {
  std::uint32_t differing = 0;
  for (std::uint32_t i = 0; i < count; ++i) differing += a[i] != b[i];
  return differing;
}

}  // namespace

LoadTracking::LoadTracking(OverlapMode mode, std::uint32_t image_size,
                           std::size_t expected_loads)
    : mode_(mode), owners_(image_size, expected_loads) {}

void LoadTracking::begin_load(std::string_view name, std::uint32_t address,
                              std::uint32_t start, std::uint32_t end) {
  // Must come before the load is added to the history, while its size still tells that this is the
  // first.
  if (history_.size() == 0) owners_.expect_first_load(end - start);
  // Reported as memory: a history of that many loads holds over 80 GiB.
  if (history_.size() == ByteOwners::kMaxLoads) throw std::bad_alloc();
  number_ = static_cast<std::uint32_t>(history_.add(name, {address, start, end}));
  start_ = start;
  end_ = end;
  refused_ = false;
}

void LoadTracking::about_to_write(std::uint32_t at, const unsigned char* piece,
                                  std::uint32_t count,
                                  const unsigned char* replaced,
                                  std::FILE* err) {
  owners_.for_each_run(at, at + count, [&](const ByteOwners::Run& run) {
    if (!run.load) return;
    std::uint32_t differing = count_differing(
        piece + (run.start - at), replaced + (run.start - at),
        run.end - run.start);
    // Bytes that no load wrote never part one load's bytes, so two runs of
    // one owner with none of another between them meet, within a piece or
    // over the pieces' edge.
    if (pending_ && pending_->earlier == *run.load) {
      // With pieces split at 0x180, an overlap of load 0 over [0x100, 0x200) is first held as
      // [0x100, 0x180), then stretched here to 0x200.
      pending_->end = run.end;
      pending_->differing += differing;
      return;
    }
    end_pending(err);
    pending_ = Overlap{*run.load, run.start, run.end, differing};
  });
  // Taken only after the walk, which has to see the earlier owners.
  owners_.take(at, at + count, number_);
}

bool LoadTracking::end_load(std::FILE* err) {
  if (compares_bytes()) {
    end_pending(err);
  } else {
    // No pieces were shown in this mode, so the whole range changes owner at once.
    owners_.take(start_, end_, number_);
  }
  return refused_;
}

void LoadTracking::end_pending(std::FILE* err) {
  if (!pending_) return;
  const Overlap overlap = *pending_;
  pending_.reset();
  if (mode_ == OverlapMode::identical && overlap.differing == 0) return;
  report_text(err, "Overlap: ");
  report_name(err, history_.name(number_));
  report_text(err, " overwrites ");
  report_name(err, history_.name(overlap.earlier));
  report_format(err, " from %08x to %08x (%u of %u bytes differ)\n",
                static_cast<unsigned>(overlap.start),
                static_cast<unsigned>(overlap.end),
                static_cast<unsigned>(overlap.differing),
                static_cast<unsigned>(overlap.end - overlap.start));
  // Stays set until the next begin_load, so one refused run refuses the whole load, though its
  // later runs are still reported.
  if (mode_ != OverlapMode::warn) refused_ = true;
}
