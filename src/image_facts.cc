/*
 * Formats the figures of a finished run as lines of text. Lengths are unsigned differences, so the
 * facts have to be in order: the grab start no higher than the section's end, and the largest end
 * no higher than the limit.
 */
#include "image_facts.h"

#include "ram_image.h"

void print_summary(std::FILE* out, const ImageFacts& facts) {
  // The share in hundredths of a percent, in integers, so that every
  // platform prints the same digits.
  auto hundredths = static_cast<unsigned>(std::uint64_t{facts.ram_used} * 10000 /
                                          RamImage::kSize);
  // 1234 hundredths print as 12.34 and 5 as 0.05. The division above rounds down, so 100.00
  // appears only when all the RAM is used.
  std::fprintf(out, "RAM used: 0x%x of 0x%x bytes (%u.%02u%%), largest end %08x\n",
               static_cast<unsigned>(facts.ram_used),
               static_cast<unsigned>(RamImage::kSize), hundredths / 100,
               hundredths % 100, static_cast<unsigned>(facts.largest_end));
  // The length includes a CRC that follows the loads; as no load wrote those four bytes, they
  // count as never loaded.
  std::uint32_t length = facts.section_end() - facts.grab_start;
  std::fprintf(out,
               "Section: 0x%x bytes from %08x to %08x, 0x%x loaded, 0x%x never "
               "loaded\n",
               static_cast<unsigned>(length),
               static_cast<unsigned>(facts.grab_start),
               static_cast<unsigned>(facts.section_end()),
               static_cast<unsigned>(facts.section_loaded),
               static_cast<unsigned>(length - facts.section_loaded));
  if (facts.limit) {
    std::fprintf(out, "Limit: %08x of %08x, 0x%x bytes free\n",
                 static_cast<unsigned>(facts.largest_end),
                 static_cast<unsigned>(*facts.limit),
                 static_cast<unsigned>(*facts.limit - facts.largest_end));
  }
}

void print_crc32(std::FILE* out, const ImageFacts& facts) {
  // For a section from 0x1000 with its largest end and stamp at 0x2000, the end is 0x2004 and
  // 0x1000 bytes are covered.
  std::uint32_t end = facts.section_end();
  // The stamp's own bytes are left out of what the CRC covers.
  std::uint32_t covered = end - facts.grab_start - (facts.crc32_at ? CrcStamp::kLength : 0);
  // The CRC is read without a test, so callers have to make sure that it is set.
  std::fprintf(out, "CRC-32: 0x%08x over 0x%x bytes from %08x to %08x",
               static_cast<unsigned>(*facts.crc32), static_cast<unsigned>(covered),
               static_cast<unsigned>(facts.grab_start), static_cast<unsigned>(end));
  if (facts.crc32_at)
    std::fprintf(out, ", stored at %08x", static_cast<unsigned>(*facts.crc32_at));
  std::fputc('\n', out);
}
