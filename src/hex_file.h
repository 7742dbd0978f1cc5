#ifndef NIMBREL_HEX_FILE_H
#define NIMBREL_HEX_FILE_H

// The Intel HEX file (--hex): the section's bytes that loads wrote, and the
// CRC that --crc32-at stored, as records that leave out the bytes between
// them, so that a flasher keeps what lies there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "image_facts.h"
#include "loaded_bytes.h"
#include "ram_image.h"
#include "staged_file.h"

/// Intel HEX records of bytes at 32-bit addresses, given run by run in
/// increasing order. Runs that touch go on in one record; a data record
/// holds at most 16 bytes and never crosses a 64 KiB boundary; an extended
/// linear address record (type 04) comes before the first data record and
/// wherever the upper 16 bits of the address change. Hex digits are
/// uppercase, and each record ends in a line feed.
class HexRecords {
 public:
  /// Adds `count` bytes at `bytes`, for `address` on, no lower than the end
  /// of the bytes added before; the last of them must be at most 0xFFFFFFFF.
  void add(std::uint32_t address, const unsigned char* bytes, std::size_t count);
  /// Ends the records: the last data record, then the end-of-file record.
  void finish();
  /// The records' text so far, which the caller may take and clear.
  std::string& text() { return text_; }

 private:
  static constexpr std::size_t kRecordBytes = 16;

  /// Writes the data record of the bytes held, if any.
  void put_held();
  /// Writes a record of `type` for the 16 bits `address`, with `count`
  /// bytes at `bytes`.
  void put_record(unsigned type, std::uint32_t address,
                  const unsigned char* bytes, std::size_t count);

  std::string text_;
  unsigned char held_[kRecordBytes];
  std::size_t held_count_ = 0;
  std::uint32_t held_address_ = 0;
  // The upper 16 bits that the last type 04 record gave.
  std::optional<std::uint32_t> upper_;
};

/// The hex file: the records of the section, written into a side file
/// that takes the hex file's place only when the run succeeds.
class HexFile : private StagedFile {
 public:
  // Created, asked of its place and renamed into place as a staged file.
  using StagedFile::create;
  using StagedFile::shares_place_with;
  using StagedFile::keep;

  /// The hex file `name`, whose addresses are the RAM offsets plus `base`,
  /// written through `files`.
  HexFile(const char* name, std::uint32_t base, WrittenFiles& files)
      : StagedFile(name, files), base_(base) {}

  /// Writes the records of the section that `facts` tell of in `image`:
  /// its bytes that `loaded` marks, and the CRC's when `facts` hold its
  /// place; then closes the side file. The error number when that fails.
  int write(const RamImage& image, const LoadedBytes& loaded,
            const ImageFacts& facts);

 private:
  std::uint32_t base_;
};

#endif
