#include "written_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kSize = 0x200000;

/// Adds the run [start, end) to `runs`, as "start-end ", in hex.
void add_run(std::string& runs, std::uint32_t start, std::uint32_t end) {
  char text[32];
  std::snprintf(text, sizeof text, "%x-%x ", start, end);
  runs += text;
}

/// The unwritten runs of [start, end), as add_run gives them.
std::string unwritten(const WrittenBytes& written, std::uint32_t start,
                      std::uint32_t end) {
  std::string runs;
  written.for_each_unwritten_run(
      start, end, [&](std::uint32_t s, std::uint32_t e) { add_run(runs, s, e); });
  return runs;
}

/// The written runs of [start, end), as add_run gives them.
std::string written_runs(const WrittenBytes& written, std::uint32_t start,
                         std::uint32_t end) {
  std::string runs;
  written.for_each_written_run(
      start, end, [&](std::uint32_t s, std::uint32_t e) { add_run(runs, s, e); });
  return runs;
}

TEST(WrittenBytesTest, NothingIsWrittenAtFirst) {
  WrittenBytes written(kSize);
  EXPECT_EQ(written.count(0, kSize), 0u);
  EXPECT_EQ(unwritten(written, 0, kSize), "0-200000 ");
  EXPECT_EQ(unwritten(written, 5, 5), "");
}

TEST(WrittenBytesTest, OverlappingMarksCountEachByteOnce) {
  WrittenBytes written(kSize);
  written.mark(0x10, 0x20);
  written.mark(0x18, 0x30);
  written.mark(0x18, 0x18);
  EXPECT_EQ(written.count(0, kSize), 0x20u);
  EXPECT_EQ(written.count(0x1C, 0x24), 8u);
  EXPECT_EQ(unwritten(written, 0, 0x40), "0-10 30-40 ");
  EXPECT_EQ(written_runs(written, 0, 0x40), "10-30 ");
}

TEST(WrittenBytesTest, AnEmptyMarkWritesNothingWhereverItLies) {
  WrittenBytes written(kSize);
  for (std::uint32_t place : {0u, 1u, 63u, 64u, 128u, kSize - 64, kSize})
    written.mark(place, place);
  EXPECT_EQ(written.count(0, kSize), 0u);
  EXPECT_EQ(unwritten(written, 0, kSize), "0-200000 ");
}

TEST(WrittenBytesTest, MarksAcrossWordsAndAtTheirEdges) {
  // Runs that begin and end inside words, on their edges and across many.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> marks = {
      {63, 65}, {128, 192}, {200, 1000}, {0x1FFFC0, 0x200000}, {1, 2}};
  WrittenBytes written(kSize);
  std::vector<bool> model(kSize);
  for (auto [start, end] : marks) {
    written.mark(start, end);
    for (std::uint32_t i = start; i < end; ++i) model[i] = true;
  }
  for (std::uint32_t start : {0u, 1u, 63u, 64u, 65u, 190u, 999u}) {
    for (std::uint32_t end : {start, start + 1, 1000u, 1001u, kSize}) {
      if (end < start) continue;
      std::uint32_t expected = 0;
      std::string runs[2];
      for (std::uint32_t i = start; i < end;) {
        bool is_written = model[i];
        std::uint32_t run_end = i;
        while (run_end < end && model[run_end] == is_written) ++run_end;
        if (is_written) expected += run_end - i;
        add_run(runs[is_written], i, run_end);
        i = run_end;
      }
      EXPECT_EQ(written.count(start, end), expected) << start << " " << end;
      EXPECT_EQ(unwritten(written, start, end), runs[false]) << start << " " << end;
      EXPECT_EQ(written_runs(written, start, end), runs[true]) << start << " " << end;
    }
  }
}

}  // namespace
