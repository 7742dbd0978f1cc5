/*
 * Checks the rules by which loads are placed in a RAM image and read back as sections. An address
 * becomes an offset, reserve_load hands out the place to write to or null, and the furthest end
 * reached so far bounds what section shows. The tests work at the edges of those rules:
 * overlapping, empty and refused loads, sums that overflow, and memory that must read as zeros
 * until written.
 */
#include "ram_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RamImageTest, OffsetDropsTheTopTwoBitsOnly) {
  EXPECT_EQ(RamImage::offset_of(0x80010000), 0x10000u);
  EXPECT_EQ(RamImage::offset_of(0x00010000), 0x10000u);
  EXPECT_EQ(RamImage::offset_of(0xC0090000), 0x90000u);
  EXPECT_EQ(RamImage::offset_of(0x40090000), 0x90000u);
  // All the lower 30 bits stay, even those far beyond the image's size: it is reserve_load that
  // refuses such an offset, not offset_of.
  EXPECT_EQ(RamImage::offset_of(0xBFFFFFFF), 0x3FFFFFFFu);
}

TEST(RamImageTest, LoadsLandAtTheirOffsetAndLaterLoadsWin) {
  std::optional<RamImage> image = RamImage::obtain();
  ASSERT_TRUE(image);
  unsigned char* first = image->reserve_load(0x80010000, 4);
  ASSERT_NE(first, nullptr);
  std::memcpy(first, "AAAA", 4);
  unsigned char* second = image->reserve_load(0xC0010002, 4);
  // Offset 0x10002 lies two bytes into the first load, so the second covers its last two bytes and
  // ends at 0x10006, six bytes from the start.
  ASSERT_EQ(second, first + 2);
  std::memcpy(second, "BBBB", 4);

  std::optional<RamImage::Section> section = image->section(0x10000);
  ASSERT_TRUE(section);
  ASSERT_EQ(section->length, 6u);
  EXPECT_EQ(std::memcmp(section->bytes, "AABBBB", 6), 0);
}

TEST(RamImageTest, LargestEndNeverFalls) {
  std::optional<RamImage> image = RamImage::obtain();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->largest_end(), 0u);
  image->reserve_load(0x80010000, 0x20000);
  EXPECT_EQ(image->largest_end(), 0x30000u);
  image->reserve_load(0x80090000, 0x8000);
  EXPECT_EQ(image->largest_end(), 0x98000u);
  // This load ends at 0x10, far below the end already reached, and must not pull it back.
  image->reserve_load(0x80000000, 0x10);
  EXPECT_EQ(image->largest_end(), 0x98000u);
  // An empty file still reaches its offset.
  ASSERT_NE(image->reserve_load(0x800A0000, 0), nullptr);
  EXPECT_EQ(image->largest_end(), 0xA0000u);
}

TEST(RamImageTest, RefusesLoadsPastTheEndOfTheImage) {
  std::optional<RamImage> image = RamImage::obtain();
  ASSERT_TRUE(image);
  // 0x1F0000 + 0x10000 is 0x200000, just the image's size: a load may end there, and an empty one
  // may start there.
  EXPECT_NE(image->reserve_load(0x801F0000, 0x10000), nullptr);
  EXPECT_EQ(image->largest_end(), RamImage::kSize);
  EXPECT_NE(image->reserve_load(0x80200000, 0), nullptr);

  EXPECT_EQ(image->reserve_load(0x801F0000, 0x10001), nullptr);
  EXPECT_EQ(image->reserve_load(0x80000000, RamImage::kSize + 1), nullptr);
  EXPECT_EQ(image->reserve_load(0x80200001, 0), nullptr);
  EXPECT_EQ(image->reserve_load(0xBFFFFFFF, 1), nullptr);
  // Added in 64 bits, 0x10 and this length wrap round to 7, which would look like a load that
  // fits; the check has to hold without trusting that sum.
  EXPECT_EQ(image->reserve_load(0x80000010, ~std::uint64_t{0} - 8), nullptr);
}

TEST(RamImageTest, RefusedLoadLeavesLargestEnd) {
  std::optional<RamImage> image = RamImage::obtain();
  ASSERT_TRUE(image);
  image->reserve_load(0x80000000, 0x100);
  // Offset 0x1FFFFF has room for one byte, so two are one too many.
  EXPECT_EQ(image->reserve_load(0x801FFFFF, 2), nullptr);
  EXPECT_EQ(image->largest_end(), 0x100u);
}

TEST(RamImageTest, SectionRunsFromStartToLargestEnd) {
  std::optional<RamImage> image = RamImage::obtain();
  ASSERT_TRUE(image);
  image->reserve_load(0x80010000, 0x20000);
  std::memset(image->reserve_load(0x80090000, 0x8000), 0x5A, 0x8000);

  std::optional<RamImage::Section> section = image->section(0x90000);
  ASSERT_TRUE(section);
  EXPECT_EQ(section->length, 0x8000u);
  EXPECT_EQ(section->bytes[0], 0x5A);

  // Bytes no load wrote read as zero.
  section = image->section(0x30000);
  ASSERT_TRUE(section);
  // From 0x30000 to the largest end, 0x98000, across the gap between the loads. Index 0x5FFFF is
  // offset 0x8FFFF, the last byte before the second load.
  EXPECT_EQ(section->length, 0x68000u);
  EXPECT_EQ(section->bytes[0], 0);
  EXPECT_EQ(section->bytes[0x5FFFF], 0);

  // A start at the largest end gives an empty section, which is still a section; one byte further
  // there is none.
  section = image->section(0x98000);
  ASSERT_TRUE(section);
  EXPECT_EQ(section->length, 0u);

  EXPECT_FALSE(image->section(0x98001));
  EXPECT_FALSE(image->section(0x3FFFFFFF));
}

TEST(RamImageTest, StartsAsZerosOnWhicheverPagesItChooses) {
  // Few loads and a short one keep the small pages; many loads, or a long
  // one, take the large page where the system has one. Each image, and each
  // image after one that was written all over, reads as zeros everywhere
  // until loaded, and holds what is loaded.
  struct Case {
    const char* what;
    std::size_t expected_loads;
    std::uint64_t first_length;
  };
  for (const Case& c : {Case{"one short load", 1, 16},
                        Case{"many loads", 1000, 16},
                        Case{"one long load", 1, RamImage::kSize}}) {
    // The second round obtains its image after the first round's has been written to and
    // destroyed, so bytes left over in reused memory would show.
    for (int round = 0; round < 2; ++round) {
      std::optional<RamImage> image = RamImage::obtain();
      ASSERT_TRUE(image) << c.what;
      image->expect_loads(c.expected_loads);
      unsigned char* first = image->reserve_load(0x80000000, c.first_length);
      ASSERT_NE(first, nullptr) << c.what;
      // One byte at the last address moves the largest end to the image's full size, so that
      // section(0) shows all of it.
      unsigned char* last = image->reserve_load(0x801FFFFF, 1);
      ASSERT_NE(last, nullptr) << c.what;
      std::optional<RamImage::Section> section = image->section(0);
      ASSERT_TRUE(section) << c.what;
      ASSERT_EQ(section->length, RamImage::kSize) << c.what;
      std::size_t nonzero = 0;
      for (std::size_t i = 0; i < section->length; ++i)
        nonzero += section->bytes[i] != 0;
      EXPECT_EQ(nonzero, 0u) << c.what << ", round " << round;
      // The long load covers the last byte too, so 0x5A has to be written after the fill. The
      // section was taken before both writes and must show them, being a view of the image's own
      // memory.
      std::memset(first, 0xA5, static_cast<std::size_t>(c.first_length));
      *last = 0x5A;
      EXPECT_EQ(section->bytes[0], 0xA5) << c.what;
      EXPECT_EQ(section->bytes[RamImage::kSize - 1], 0x5A) << c.what;
    }
  }
}

}  // namespace
