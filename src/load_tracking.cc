#include "load_tracking.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "error_report.h"

namespace {

constexpr std::uint32_t kPieceSize = 64 * 1024;

std::uint32_t count_differing(const unsigned char* a, const unsigned char* b,
                              std::uint32_t count) {
  std::uint32_t differing = 0;
  for (std::uint32_t i = 0; i < count; ++i) differing += a[i] != b[i];
  return differing;
}

}  // namespace

LoadTracking::LoadTracking(OverlapMode mode, std::uint32_t image_size,
                           std::size_t expected_loads)
    : mode_(mode), owners_(image_size, expected_loads) {
  if (mode_ != OverlapMode::allow)
    piece_.reset(new unsigned char[kPieceSize]);
}

LoadTracking::Outcome LoadTracking::load(std::string_view name,
                                         std::uint32_t address,
                                         std::uint32_t start,
                                         unsigned char* destination,
                                         std::uint32_t length, const Read& read,
                                         std::FILE* err) {
  if (history_.size() == 0) owners_.expect_first_load(length);
  // Reported as memory: a history of that many loads holds over 80 GiB.
  if (history_.size() == ByteOwners::kMaxLoads) throw std::bad_alloc();
  std::uint32_t end = start + length;
  auto number =
      static_cast<std::uint32_t>(history_.add(name, {address, start, end}));
  if (mode_ == OverlapMode::allow) {
    if (!read(destination, length)) return Outcome::read_failed;
    owners_.take(start, end, number);
    return Outcome::loaded;
  }

  // The bytes come a piece at a time; a run taken from one earlier load
  // may reach over pieces, and is reported once it has ended.
  bool refused = false;
  std::optional<Overlap> pending;
  auto end_pending = [&] {
    if (pending && report(name, *pending, err)) refused = true;
    pending.reset();
  };
  for (std::uint32_t done = 0; done < length;) {
    std::uint32_t count = std::min(kPieceSize, length - done);
    if (!read(piece_.get(), count)) return Outcome::read_failed;
    std::uint32_t piece_start = start + done;
    owners_.for_each_run(
        piece_start, piece_start + count, [&](const ByteOwners::Run& run) {
          if (!run.load) return;
          std::uint32_t differing = count_differing(
              piece_.get() + (run.start - piece_start),
              destination + (run.start - start), run.end - run.start);
          // Bytes that no load wrote never part one load's bytes, so two
          // runs of one owner with none of another between them meet.
          if (pending && pending->earlier == *run.load) {
            pending->end = run.end;
            pending->differing += differing;
            return;
          }
          end_pending();
          pending = Overlap{*run.load, run.start, run.end, differing};
        });
    std::memcpy(destination + done, piece_.get(), count);
    owners_.take(piece_start, piece_start + count, number);
    done += count;
  }
  end_pending();
  if (refused) {
    report_text(err, "Data files overlap!\n");
    return Outcome::refused;
  }
  return Outcome::loaded;
}

bool LoadTracking::report(std::string_view name, const Overlap& overlap,
                          std::FILE* err) const {
  if (mode_ == OverlapMode::identical && overlap.differing == 0) return false;
  report_text(err, "Overlap: ");
  report_name(err, name);
  report_text(err, " overwrites ");
  report_name(err, history_.name(overlap.earlier));
  report_format(err, " from %08x to %08x (%u of %u bytes differ)\n",
                static_cast<unsigned>(overlap.start),
                static_cast<unsigned>(overlap.end),
                static_cast<unsigned>(overlap.differing),
                static_cast<unsigned>(overlap.end - overlap.start));
  return mode_ != OverlapMode::warn;
}
