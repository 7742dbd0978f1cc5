#ifndef NIMBREL_LOAD_H
#define NIMBREL_LOAD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "directive_queue.h"
#include "load_tracking.h"
#include "ram_image.h"
#include "system.h"
#include "written_bytes.h"

class DeclaredList;
class SideFiles;

/// Where data files come from: the disk for the tool, memory for its tests.
/// One file is open at a time.
class DataFiles {
 public:
  virtual ~DataFiles() = default;
  /// Opens the named file; the error number when it can't be opened.
  virtual int open(const char* name) = 0;
  /// The open file's facts, or nothing when the system can't tell them.
  virtual std::optional<FileFacts> facts() = 0;
  /// Reads exactly `count` bytes of the open file; false on a read error or
  /// a short read.
  virtual bool read_exactly(unsigned char* destination, std::size_t count) = 0;
  /// Closes the open file.
  virtual void close() = 0;
};

/// Data files on the disk, relative to the current directory unless a name
/// says otherwise.
class DiskDataFiles : public DataFiles {
 public:
  int open(const char* name) override;
  std::optional<FileFacts> facts() override;
  bool read_exactly(unsigned char* destination, std::size_t count) override;
  void close() override;

 private:
  int descriptor_ = -1;
  // The open file's facts, which its open learnt.
  std::optional<FileFacts> facts_;
};

/// What the options ask of the loads; by default, nothing.
struct LoadOptions {
  /// The folder that relative data file names are found in, or nullptr for
  /// the working folder.
  const char* data_folder = nullptr;
  /// The image offset that no load may end past, or nothing.
  std::optional<std::uint32_t> limit;
  /// Records each load and reports its overlaps, or nullptr.
  LoadTracking* tracking = nullptr;
  /// Marks the bytes that each load wrote, or nullptr.
  WrittenBytes* written = nullptr;
  /// Told each data file's name, as opened, and its identity, once its file
  /// has loaded; or nullptr.
  SideFiles* side_files = nullptr;
  /// The names, as opened, that data files may have; a load of any other is
  /// refused before its file is opened. Or nullptr, for any name.
  DeclaredList* declared = nullptr;
};

/// Takes the directives out of `directives` one by one and loads each one's
/// data file into `image`, printing it on `out`; a data file that is the
/// file of `output_file`, or that ends past the limit, is refused. Returns false when the run must end;
/// the reason has then been printed on `err` (and, unless the tracking
/// refused an overlap, the name on `out`).
bool load_directives(DirectiveQueue& directives, DataFiles& data_files,
                     RamImage& image, const FileIdentity& output_file,
                     std::FILE* out, std::FILE* err,
                     const LoadOptions& options = LoadOptions());

#endif
