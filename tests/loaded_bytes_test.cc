/*
 * Checks how marked byte ranges are counted and listed as loaded and unloaded runs. Both listing
 * helpers turn the reported runs into one string, so a single comparison covers their bounds,
 * order and number. The early tests use fixed ranges; the last compares the results with a plain
 * vector of flags, one for each byte.
 */
#include "loaded_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kSize = 0x200000;

/// Adds the run [start, end) to `runs`, as "start-end ", in hex.
void add_run(std::string& runs, std::uint32_t start, std::uint32_t end) {
  // Two 32-bit numbers take at most 8 hex digits each, so with the dash, the space and the closing
  // zero 19 bytes are enough.
  char text[32];
  std::snprintf(text, sizeof text, "%x-%x ", start, end);
  runs += text;
}

/// The unloaded runs of [start, end), as add_run gives them.
std::string unloaded(const LoadedBytes& loaded, std::uint32_t start,
                     std::uint32_t end) {
  std::string runs;
  loaded.for_each_unloaded_run(
      start, end,
      [&](std::uint32_t s, std::uint32_t e) { add_run(runs, s, e); });
  return runs;
}

/// The loaded runs of [start, end), as add_run gives them.
std::string loaded_runs(const LoadedBytes& loaded, std::uint32_t start,
                        std::uint32_t end) {
  std::string runs;
  loaded.for_each_loaded_run(start, end, [&](std::uint32_t s, std::uint32_t e) {
    add_run(runs, s, e);
  });
  return runs;
}

TEST(LoadedBytesTest, NothingIsLoadedAtFirst) {
  LoadedBytes loaded(kSize);
  EXPECT_EQ(loaded.count(0, kSize), 0u);
  EXPECT_EQ(unloaded(loaded, 0, kSize), "0-200000 ");
  EXPECT_EQ(unloaded(loaded, 5, 5), "");
}

TEST(LoadedBytesTest, OverlappingMarksCountEachByteOnce) {
  LoadedBytes loaded(kSize);
  loaded.mark(0x10, 0x20);
  loaded.mark(0x18, 0x30);
  loaded.mark(0x18, 0x18);
  // The marks are 0x10 and 0x18 bytes long but share 0x18 to 0x20, so the count is 0x20, not 0x28.
  EXPECT_EQ(loaded.count(0, kSize), 0x20u);
  EXPECT_EQ(loaded.count(0x1C, 0x24), 8u);
  EXPECT_EQ(unloaded(loaded, 0, 0x40), "0-10 30-40 ");
  EXPECT_EQ(loaded_runs(loaded, 0, 0x40), "10-30 ");
}

TEST(LoadedBytesTest, AnEmptyMarkMarksNothingWhereverItLies) {
  LoadedBytes loaded(kSize);
  // kSize is one past the last byte, so even a mark there must be accepted when it is empty.
  for (std::uint32_t place : {0u, 1u, 63u, 64u, 128u, kSize - 64, kSize})
    loaded.mark(place, place);
  EXPECT_EQ(loaded.count(0, kSize), 0u);
  EXPECT_EQ(unloaded(loaded, 0, kSize), "0-200000 ");
}

TEST(LoadedBytesTest, MarksAcrossWordsAndAtTheirEdges) {
  // Runs that begin and end inside words, on their edges and across many.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> marks = {
      {63, 65}, {128, 192}, {200, 1000}, {0x1FFFC0, 0x200000}, {1, 2}};
  LoadedBytes loaded(kSize);
  std::vector<bool> model(kSize);
  for (auto [start, end] : marks) {
    loaded.mark(start, end);
    for (std::uint32_t i = start; i < end; ++i) model[i] = true;
  }
  for (std::uint32_t start : {0u, 1u, 63u, 64u, 65u, 190u, 999u}) {
    for (std::uint32_t end : {start, start + 1, 1000u, 1001u, kSize}) {
      if (end < start) continue;
      std::uint32_t expected = 0;
      std::string runs[2];
      // Each pass takes one whole run. From 63 to 1000 the loaded runs are "3f-41 80-c0 c8-3e8 ",
      // 866 bytes, and the unloaded ones "41-80 c0-c8 ".
      for (std::uint32_t i = start; i < end;) {
        bool is_loaded = model[i];
        std::uint32_t run_end = i;
        while (run_end < end && model[run_end] == is_loaded) ++run_end;
        if (is_loaded) expected += run_end - i;
        // The flag picks the string: index 0 gathers unloaded runs, index 1 loaded ones.
        add_run(runs[is_loaded], i, run_end);
        i = run_end;
      }
      EXPECT_EQ(loaded.count(start, end), expected) << start << " " << end;
      EXPECT_EQ(unloaded(loaded, start, end), runs[false])
          << start << " " << end;
      EXPECT_EQ(loaded_runs(loaded, start, end), runs[true])
          << start << " " << end;
    }
  }
}

}  // namespace
