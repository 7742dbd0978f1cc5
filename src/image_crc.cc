/*
 * Computes CRC-32 values with zlib and puts a section's CRC into four of its own bytes. Storing
 * tests nothing itself: it relies on the check having passed for the same section, since a stamp
 * outside it would make the unsigned lengths wrap.
 */
#include "image_crc.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "error_report.h"

std::uint32_t crc32_of(const unsigned char* bytes, std::size_t count,
                       std::uint32_t crc) {
  // zlib counts in unsigned int.
  constexpr std::size_t kMost = std::numeric_limits<unsigned>::max();
  uLong value = crc;
  while (count > 0) {
    std::size_t piece = std::min(count, kMost);
    value = crc32(value, bytes, static_cast<uInt>(piece));
    bytes += piece;
    count -= piece;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<CrcStamp::Refusal> CrcStamp::check(
    std::uint32_t grab_start, std::uint32_t largest_end,
    const LoadHistory& loads) const {
  // With a largest end of 0x100, a stamp at 0xFC fits inside and one at 0x100 follows the loads,
  // but 0xFD to 0xFF would straddle the end and are refused.
  bool follows_the_loads = at_ == largest_end;
  if (at_ < grab_start || at_ > largest_end ||
      (end() > largest_end && !follows_the_loads) || end() > RamImage::kSize)
    return Refusal{Refusal::Reason::outside_section, {}};
  // The latest load that wrote a byte of the stamp is the owner of one.
  for (std::size_t number = loads.size(); number-- > 0;) {
    const LoadHistory::Load& load = loads[number];
    // Both ranges are half-open, so a load that merely touches the stamp doesn't count. The last
    // test leaves out empty loads, which would otherwise match when they lie inside the stamp.
    if (load.start < end() && at_ < load.end && load.start < load.end)
      return Refusal{Refusal::Reason::holds_loaded_data, loads.name(number)};
  }
  return std::nullopt;
}

void CrcStamp::print_refusal(const Refusal& refusal, std::FILE* err) const {
  switch (refusal.reason) {
    case Refusal::Reason::outside_section:
      report_text(err, "Error! The CRC's place is outside the section!\n");
      return;
    case Refusal::Reason::holds_loaded_data:
      report_format(err, "CRC: %08x to %08x holds data of ",
                    static_cast<unsigned>(at_), static_cast<unsigned>(end()));
      report_name(err, refusal.load_name);
      report_text(err, "\nError! The CRC's place holds loaded data!\n");
      return;
  }
}

std::uint32_t CrcStamp::store(RamImage& image, std::uint32_t grab_start,
                              std::uint32_t end_offset) const {
  RamImage::Section section = image.section_to(grab_start, end_offset);
  std::size_t before = at_ - grab_start;
  std::uint32_t crc = crc32_of(section.bytes, before);
  // Going on from the first part's CRC gives the CRC of both parts joined, so the stamp's old
  // contents don't matter.
  crc = crc32_of(section.bytes + before + kLength,
                 section.length - before - kLength, crc);
  const unsigned char bytes[kLength] = {
      static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
      static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
  image.store(at_, bytes, kLength);
  return crc;
}
