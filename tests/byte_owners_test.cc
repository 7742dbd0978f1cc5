/*
 * Replays lists of takes on a ByteOwners and compares the runs it reports for a queried range with
 * runs written out by hand. Each case gets its own ByteOwners, so no take leaks into the next
 * case. The takes go in first, in the order listed, because a later take wins the bytes it shares
 * with an earlier one; the query then collects the runs in the order they are reported.
 */
#include "byte_owners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace {

constexpr std::uint32_t kSize = 0x200000;
// Loads are unsigned 32-bit numbers widened to long long, so no load can equal -1.
constexpr long long kNone = -1;

/// A run as the test writes it: its start, its end and its load (kNone).
struct Expected {
  std::uint32_t start;
  std::uint32_t end;
  long long load;
  bool operator==(const Expected& other) const {
    return start == other.start && end == other.end && load == other.load;
  }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Expected.
void PrintTo(const Expected& run, std::ostream* out) {
  *out << "[" << std::hex << run.start << ", " << run.end << ") " << std::dec
       << run.load;
}

struct Take {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t load;
};

struct OwnersCase {
  const char* what;
  std::vector<Take> takes;
  std::uint32_t start;
  std::uint32_t end;
  std::vector<Expected> runs;
};

class ByteOwnersTest : public testing::TestWithParam<OwnersCase> {};

TEST_P(ByteOwnersTest, RunsAreMaximalAndCoverTheRangeInOrder) {
  const OwnersCase& c = GetParam();
  ByteOwners owners(kSize, c.takes.size());
  for (const Take& take : c.takes) owners.take(take.start, take.end, take.load);
  std::vector<Expected> runs;
  // The presence of a load is tested, not its value, or load 0 would read as unowned.
  owners.for_each_run(c.start, c.end, [&runs](const ByteOwners::Run& run) {
    runs.push_back({run.start, run.end,
                    run.load ? static_cast<long long>(*run.load) : kNone});
  });
  // Comparing whole vectors also checks order and count: [0, 8) reported as two touching pieces of
  // one load would fail.
  EXPECT_EQ(runs, c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Seams, ByteOwnersTest,
    testing::Values(
        OwnersCase{"nothing owned", {}, 0, kSize, {{0, kSize, kNone}}},
        OwnersCase{"an empty range has no run", {{0, 10, 0}}, 5, 5, {}},
        OwnersCase{"an empty take owns nothing", {{8, 8, 0}}, 0, 16,
                   {{0, 16, kNone}}},
        OwnersCase{"one load with a gap either side", {{4, 8, 0}}, 0, 12,
                   {{0, 4, kNone}, {4, 8, 0}, {8, 12, kNone}}},
        OwnersCase{"loads that only touch stay apart", {{0, 4, 0}, {4, 8, 1}},
                   0, 8, {{0, 4, 0}, {4, 8, 1}}},
        OwnersCase{"a load cut in two by a later one", {{0, 12, 0}, {4, 8, 1}},
                   0, 12, {{0, 4, 0}, {4, 8, 1}, {8, 12, 0}}},
        OwnersCase{"a load over two earlier ones and the gap between",
                   {{0, 4, 0}, {8, 12, 1}, {2, 10, 2}}, 0, 12,
                   {{0, 2, 0}, {2, 10, 2}, {10, 12, 1}}},
        OwnersCase{"a load taken back whole by a later one",
                   {{4, 8, 0}, {0, 12, 1}}, 0, 12, {{0, 12, 1}}},
        OwnersCase{"one load's two pieces, apart, are two runs",
                   {{0, 12, 0}, {4, 8, 1}}, 2, 10,
                   {{2, 4, 0}, {4, 8, 1}, {8, 10, 0}}},
        OwnersCase{"a range that starts and ends inside runs",
                   {{0, 8, 0}, {8, 16, 1}}, 3, 11, {{3, 8, 0}, {8, 11, 1}}},
        OwnersCase{"the last byte of the image", {{kSize - 1, kSize, 0}},
                   kSize - 2, kSize, {{kSize - 2, kSize - 1, kNone},
                                      {kSize - 1, kSize, 0}}},
        OwnersCase{"the first load is load 0, not none", {{0, 1, 0}}, 0, 2,
                   {{0, 1, 0}, {1, 2, kNone}}},
        OwnersCase{"the highest load number", {{0, 2, ByteOwners::kMaxLoads - 1}},
                   0, 2,
                   {{0, 2, ByteOwners::kMaxLoads - 1}}}),
    case_name<OwnersCase>);

}  // namespace
