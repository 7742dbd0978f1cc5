/*
 * Turns the loaded runs of a RAM image into Intel HEX text and passes it to a staged file. The
 * writer cuts each run into pieces; the record builder holds bytes back until a record is full, a
 * gap comes or a 64 KiB boundary is reached, and then appends a line to its text. Addresses have
 * to rise from call to call, and the builder's finish has to come before the last hand-over, since
 * it still adds text.
 */
#include "hex_file.h"

#include <algorithm>
#include <cstring>

namespace {

/// Each byte's two uppercase hex digits.
struct DigitPairs {
  char pairs[256][2];
  DigitPairs() {
    static const char digits[] = "0123456789ABCDEF";
    for (int byte = 0; byte < 256; ++byte) {
      pairs[byte][0] = digits[byte >> 4];
      pairs[byte][1] = digits[byte & 0xF];
    }
  }
};

const DigitPairs kDigits;

char* put_byte(char* text, unsigned byte) {
  std::memcpy(text, kDigits.pairs[byte & 0xFF], 2);
  return text + 2;
}

constexpr unsigned kData = 0x00;
constexpr unsigned kEndOfFile = 0x01;
constexpr unsigned kExtendedLinearAddress = 0x04;

/// The hex file's text goes to the side file a block at a time, made of
/// pieces of a run, so that the whole text is never held.
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::uint32_t kPiece = 16 * 1024;

}  // namespace

void HexRecords::put_record(unsigned type, std::uint32_t address,
                            const unsigned char* bytes, std::size_t count) {
  // ':', the count, the address, the type, the bytes, the checksum, '\n'.
  char record[1 + 2 * (4 + kRecordBytes + 1) + 1];
  char* end = record;
  *end++ = ':';
  // Only the low 8 bits of the sum count, so the address can be added unmasked.
  unsigned sum = static_cast<unsigned>(count) + (address >> 8) + address + type;
  end = put_byte(end, static_cast<unsigned>(count));
  end = put_byte(end, address >> 8);
  end = put_byte(end, address);
  end = put_byte(end, type);
  for (std::size_t i = 0; i < count; ++i) {
    sum += bytes[i];
    end = put_byte(end, bytes[i]);
  }
  // A sum ending in 00 gives 0x100 here, which put_byte masks to 00. The end-of-file record sums
  // to 1 and so ends in FF.
  end = put_byte(end, 0x100 - (sum & 0xFF));
  *end++ = '\n';
  text_.append(record, static_cast<std::size_t>(end - record));
}

void HexRecords::put_held() {
  if (held_count_ == 0) return;
  put_record(kData, held_address_ & 0xFFFF, held_, held_count_);
  held_count_ = 0;
}

void HexRecords::add(std::uint32_t address, const unsigned char* bytes,
                     std::size_t count) {
  while (count > 0) {
    // A gap ends the held record, because a record has only one start address.
    if (held_count_ > 0 && address != held_address_ + held_count_) put_held();
    if (held_count_ == 0) {
      held_address_ = address;
      // While `upper_` is empty it differs from every number, so the first data gets a type 04
      // record even when its upper half is 0.
      if (upper_ != address >> 16) {
        upper_ = address >> 16;
        const unsigned char upper[] = {static_cast<unsigned char>(address >> 24),
                                       static_cast<unsigned char>(address >> 16)};
        put_record(kExtendedLinearAddress, 0, upper, sizeof upper);
      }
    }
    // Up to the record's 16 bytes, and to the next 64 KiB boundary.
    std::size_t room = std::min<std::size_t>(kRecordBytes - held_count_,
                                             0x10000 - (address & 0xFFFF));
    // With nothing held at 0x0801FFFA, the room is 6, not 16; the other bytes start a new record
    // at 0x08020000, after a type 04 record for 0x0802.
    std::size_t taken = std::min(room, count);
    std::memcpy(held_ + held_count_, bytes, taken);
    held_count_ += taken;
    address += static_cast<std::uint32_t>(taken);
    bytes += taken;
    count -= taken;
    // The boundary has to flush even a short record: the next bytes need a new upper half, which
    // is looked at only when nothing is held.
    if (held_count_ == kRecordBytes || (address & 0xFFFF) == 0) put_held();
  }
}

void HexRecords::finish() {
  put_held();
  put_record(kEndOfFile, 0, nullptr, 0);
}

int HexFile::write(const RamImage& image, const LoadedBytes& loaded,
                   const ImageFacts& facts) {
  RamImage::Section section = image.section_to(facts.grab_start, facts.section_end());
  HexRecords records;
  int error = 0;
  // After the first error the text is still cleared, so memory stays bounded while the remaining
  // runs go by. The `add` called here is the staged file's, as the lambda of that name is declared
  // only further down.
  auto hand_over = [&] {
    if (error == 0) error = add(records.text().data(), records.text().size());
    records.text().clear();
  };
  // A full piece makes about 1024 records of 44 characters, 44 KiB, on top of less than one block,
  // so the text seldom if ever has to grow.
  records.text().reserve(kBlock + 3 * kPiece);
  auto add = [&](std::uint32_t start, std::uint32_t end) {
    for (std::uint32_t at = start; at < end; at += std::min(kPiece, end - at)) {
      records.add(base_ + at, section.bytes + (at - facts.grab_start),
                  std::min(kPiece, end - at));
      if (records.text().size() >= kBlock) hand_over();
    }
  };
  if (facts.crc32_at) {
    // The CRC lies where no load wrote.
    std::uint32_t at = *facts.crc32_at;
    loaded.for_each_loaded_run(facts.grab_start, at, add);
    // The stamp goes between the runs below and above it to keep the addresses rising.
    add(at, at + CrcStamp::kLength);
    loaded.for_each_loaded_run(at + CrcStamp::kLength, facts.largest_end, add);
  } else {
    loaded.for_each_loaded_run(facts.grab_start, facts.largest_end, add);
  }
  records.finish();
  hand_over();
  return finish(error);
}
