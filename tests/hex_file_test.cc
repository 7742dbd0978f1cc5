/*
 * Checks the Intel HEX text made from runs of bytes. Each case lists its runs in the order they
 * are added and the whole text expected, so a change in where a record ends, in an address or in a
 * checksum fails a case. The runs go one by one into a single HexRecords, which is finished before
 * its text is read.
 */
#include "hex_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "case_name.h"

namespace {

/// A run of bytes at an address.
struct ByteRun {
  // All 32 bits count: for 0x90000 the upper half, 0009, goes into an address record of its own
  // and the lower half, 0000, into the data record.
  std::uint32_t address;
  std::vector<unsigned char> bytes;
};

/// `count` bytes that count up from `first`.
std::vector<unsigned char> counting(unsigned first, unsigned count) {
  std::vector<unsigned char> bytes;
  for (unsigned i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(first + i));
  return bytes;
}

struct RecordsCase {
  const char* what;
  std::vector<ByteRun> runs;
  // The whole text, end record included. In :0100100041AE the bytes 01, 00, 10, 00 and 41 add up
  // to 0x52, and 0x100 - 0x52 gives the checksum AE.
  const char* text;
};

class HexRecordsTest : public testing::TestWithParam<RecordsCase> {};

TEST_P(HexRecordsTest, WritesTheRunsAsRecords) {
  HexRecords records;
  for (const ByteRun& run : GetParam().runs)
    records.add(run.address, run.bytes.data(), run.bytes.size());
  // Adds the end record, which is due even when no run was added.
  records.finish();
  EXPECT_EQ(records.text(), GetParam().text);
}

// The checksums are the two's complement of the sum of the record's bytes,
// worked out apart from the tool.
INSTANTIATE_TEST_SUITE_P(
    Runs, HexRecordsTest,
    testing::Values(
        RecordsCase{"nothing", {}, ":00000001FF\n"},
        RecordsCase{"runs that touch go on in one record",
                    {{0x10, {'A', 'B'}}, {0x12, {'C', 'D'}}},
                    ":020000040000FA\n:0400100041424344E2\n:00000001FF\n"},
        RecordsCase{"a gap ends a record",
                    {{0x10, {'A'}}, {0x20, {'B'}}},
                    ":020000040000FA\n:0100100041AE\n:01002000429D\n:00000001FF\n"},
        RecordsCase{"sixteen bytes a record at most",
                    {{0x90000, counting(0, 20)}},
                    ":020000040009F1\n"
                    ":10000000000102030405060708090A0B0C0D0E0F78\n"
                    ":0400100010111213A6\n:00000001FF\n"},
        RecordsCase{"no record crosses 64 KiB",
                    {{0xFFF8, counting(0, 16)}},
                    ":020000040000FA\n:08FFF8000001020304050607E5\n"
                    ":020000040001F9\n:0800000008090A0B0C0D0E0F9C\n:00000001FF\n"},
        RecordsCase{"a gap across 64 KiB", {{0x10, {'A'}}, {0x90020, {'B'}}},
                    ":020000040000FA\n:0100100041AE\n"
                    ":020000040009F1\n:01002000429D\n:00000001FF\n"},
        RecordsCase{"the top of 32 bits", {{0xFFFFFFF0, counting(0, 16)}},
                    ":02000004FFFFFC\n"
                    ":10FFF000000102030405060708090A0B0C0D0E0F89\n:00000001FF\n"}),
    case_name<RecordsCase>);

}  // namespace
