/*
 * Checks the CRC-32 and the stamp that stores one in a RAM image. The stamp's two steps are tested
 * apart: check decides from the section's bounds and the load history whether four bytes may go at
 * a place, and store computes the CRC and writes it there. The place cases need no image, while
 * the store cases recompute the CRC from a real image's bytes.
 */
#include "image_crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "captured_stream.h"
#include "case_name.h"

namespace {

const unsigned char* bytes_of(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}

TEST(Crc32Test, IsZlibsCrc32WithItsCheckValue) {
  EXPECT_EQ(crc32_of(bytes_of("123456789"), 9), 0xcbf43926u);
  EXPECT_EQ(crc32_of(bytes_of(""), 0), 0u);
  // Going on from the CRC of the bytes before gives the CRC of them all.
  EXPECT_EQ(crc32_of(bytes_of("6789"), 4, crc32_of(bytes_of("12345"), 5)),
            0xcbf43926u);
}

// a.bin 90000-90008 and b.bin 90004-9000c overlap; e.bin is empty, at
// 90010; c.bin 9001c-90020 ends the loads.
LoadHistory layout() {
  // Each entry holds the full address, then the start and end offsets in the RAM, the end being
  // one past the last byte. b.bin is added after a.bin, which makes it the later writer of 90004
  // to 90008.
  LoadHistory loads;
  loads.add("a.bin", {0x80090000, 0x90000, 0x90008});
  loads.add("b.bin", {0xC0090004, 0x90004, 0x9000C});
  loads.add("e.bin", {0x80090010, 0x90010, 0x90010});
  loads.add("c.bin", {0x8009001C, 0x9001C, 0x90020});
  return loads;
}

struct PlaceCase {
  const char* what;
  // An offset in the RAM. The stamp takes four bytes from it, so 0x9000C means 9000c to 90010.
  std::uint32_t at;
  /// What the check prints, empty for a place it takes.
  const char* refusal;
};

class StampPlaceTest : public testing::TestWithParam<PlaceCase> {};

constexpr char kOutside[] = "Error! The CRC's place is outside the section!\n";

TEST_P(StampPlaceTest, TakesAGapOrTheLargestEndAndNamesTheLatestWriter) {
  const PlaceCase& c = GetParam();
  CrcStamp stamp(c.at);
  LoadHistory loads = layout();
  // A place at the largest end, 0x90020, is taken because the section can grow there; one at
  // 0x9001E is not, since its four bytes straddle that end.
  std::optional<CrcStamp::Refusal> refusal = stamp.check(0x90000, 0x90020, loads);
  CapturedStream err;
  if (refusal) stamp.print_refusal(*refusal, err.get());
  EXPECT_EQ(err.text(), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Places, StampPlaceTest,
    testing::Values(
        PlaceCase{"in the gap", 0x9000C, ""},
        PlaceCase{"over an empty load", 0x9000E, ""},
        PlaceCase{"right before a load", 0x90018, ""},
        PlaceCase{"at the largest end", 0x90020, ""},
        PlaceCase{"at the grab start, over one load", 0x90000,
                  "CRC: 00090000 to 00090004 holds data of a.bin\n"
                  "Error! The CRC's place holds loaded data!\n"},
        PlaceCase{"over two loads: the later is named", 0x90004,
                  "CRC: 00090004 to 00090008 holds data of b.bin\n"
                  "Error! The CRC's place holds loaded data!\n"},
        PlaceCase{"one byte into a load", 0x90019,
                  "CRC: 00090019 to 0009001d holds data of c.bin\n"
                  "Error! The CRC's place holds loaded data!\n"},
        PlaceCase{"the last byte of a load", 0x9000B,
                  "CRC: 0009000b to 0009000f holds data of b.bin\n"
                  "Error! The CRC's place holds loaded data!\n"},
        PlaceCase{"below the grab start", 0x8FFFF, kOutside},
        PlaceCase{"across the largest end", 0x9001E, kOutside},
        PlaceCase{"past the largest end", 0x90021, kOutside}),
    case_name<PlaceCase>);

TEST(StampPlaceTest, StaysInsideTheRam) {
  LoadHistory loads;
  loads.add("top.bin", {0x801FFFF0, 0x1FFFF0, 0x1FFFFD});
  // This is the largest end, a place otherwise taken, but four bytes from there would reach
  // 0x200001, one past the RAM's end at 0x200000.
  CrcStamp after(0x1FFFFD);
  std::optional<CrcStamp::Refusal> refusal = after.check(0x1FFFF0, 0x1FFFFD, loads);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->reason, CrcStamp::Refusal::Reason::outside_section);
  // At the top's last four bytes, it fits.
  EXPECT_FALSE(CrcStamp(0x1FFFFC).check(0x1FFFFC, 0x200000 - 4, LoadHistory()));
  EXPECT_TRUE(CrcStamp(0x200000).check(0x1FFFFC, 0x200000, LoadHistory()));
}

/// The CRC and the bytes of `image` from `start` to `end`, as zlib sees
/// them: the stamp's bytes, little-endian, and the CRC of the rest.
void expect_stamped(const RamImage& image, std::uint32_t start,
                    std::uint32_t end, std::uint32_t at, std::uint32_t crc) {
  RamImage::Section section = image.section_to(start, end);
  // A copy, so that cutting out the stamp leaves the image alone. The bytes before and after the
  // stamp then follow each other directly, and the CRC must cover just that stream.
  std::vector<unsigned char> rest(section.bytes, section.bytes + section.length);
  rest.erase(rest.begin() + (at - start), rest.begin() + (at - start) + 4);
  EXPECT_EQ(crc, crc32_of(rest.data(), rest.size()));
  const unsigned char* stored = section.bytes + (at - start);
  // The cast comes before the shift: a top byte of 0x80 or more, promoted to int, would not fit
  // when shifted by 24.
  EXPECT_EQ(stored[0] | stored[1] << 8 | stored[2] << 16 |
                static_cast<std::uint32_t>(stored[3]) << 24,
            crc);
}

TEST(StampStoreTest, StoresTheCrcOfTheRestLittleEndian) {
  // The first three places lie over loaded bytes, which store overwrites: it is not given the load
  // history, only check is. The last lies right after the loads and lengthens the section by four
  // bytes.
  for (std::uint32_t at : {0x90000u, 0x90010u, 0x9001Cu, 0x90020u}) {
    std::optional<RamImage> image = RamImage::obtain();
    ASSERT_TRUE(image);
    unsigned char* load = image->reserve_load(0x80090000, 0x20);
    for (int i = 0; i < 0x20; ++i) load[i] = static_cast<unsigned char>(i * 7 + 1);
    std::uint32_t end = at == 0x90020u ? 0x90024u : 0x90020u;
    std::uint32_t crc = CrcStamp(at).store(*image, 0x90000, end);
    SCOPED_TRACE(at);
    expect_stamped(*image, 0x90000, end, at, crc);
    // The loads' largest end stays as it was.
    EXPECT_EQ(image->largest_end(), 0x90020u);
  }
}

}  // namespace
