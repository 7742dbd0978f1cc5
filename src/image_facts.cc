/*
 * Prints a run's figures as two lines, and a third when there is a limit. The differences are
 * unsigned, so they need grab_start <= largest_end <= limit, and section_loaded no larger than the
 * section.
 */
#include "image_facts.h"

#include "ram_image.h"

// ram_used is widened to 64 bits first: times 10000, it would overflow 32 bits from 429,497 bytes
// up.
void print_summary(std::FILE* out, const ImageFacts& facts) {
  // The share in hundredths of a percent, in integers, so that every
  // platform prints the same digits.
  auto hundredths = static_cast<unsigned>(std::uint64_t{facts.ram_used} * 10000 /
                                          RamImage::kSize);
  // 1205 hundredths print as 12.05%: %02u keeps the zero.
  std::fprintf(out, "RAM used: 0x%x of 0x%x bytes (%u.%02u%%), largest end %08x\n",
               static_cast<unsigned>(facts.ram_used),
               static_cast<unsigned>(RamImage::kSize), hundredths / 100,
               hundredths % 100, static_cast<unsigned>(facts.largest_end));
  std::uint32_t length = facts.largest_end - facts.grab_start;
  std::fprintf(out,
               "Section: 0x%x bytes from %08x to %08x, 0x%x loaded, 0x%x never "
               "loaded\n",
               static_cast<unsigned>(length),
               static_cast<unsigned>(facts.grab_start),
               static_cast<unsigned>(facts.largest_end),
               static_cast<unsigned>(facts.section_loaded),
               static_cast<unsigned>(length - facts.section_loaded));
  if (facts.limit) {
    std::fprintf(out, "Limit: %08x of %08x, 0x%x bytes free\n",
                 static_cast<unsigned>(facts.largest_end),
                 static_cast<unsigned>(*facts.limit),
                 static_cast<unsigned>(*facts.limit - facts.largest_end));
  }
}
