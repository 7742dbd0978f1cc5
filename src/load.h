#ifndef NIMBREL_LOAD_H
#define NIMBREL_LOAD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "directive_queue.h"
#include "ram_image.h"

/// A data file, open for loading into the image.
class DataFile {
 public:
  virtual ~DataFile() = default;
  /// The file's length in bytes as the open file reports it, or nothing
  /// when the system can't tell it.
  virtual std::optional<std::uint64_t> length() = 0;
  /// Whether this is the very file the run is writing its output to.
  virtual bool is_output_file() = 0;
  /// Whether this is a file whose length is its content's: not a
  /// directory, a pipe or a device.
  virtual bool is_regular_file() = 0;
  /// Reads exactly `count` bytes; false on a read error or a short read.
  virtual bool read_exactly(unsigned char* destination, std::size_t count) = 0;
};

/// Where data files come from: the disk for the tool, memory for its tests.
class DataFileOpener {
 public:
  virtual ~DataFileOpener() = default;
  /// The named file, or nullptr with errno set when it can't be opened.
  virtual std::unique_ptr<DataFile> open(const char* name) = 0;
};

/// Takes the directives out of `directives` one by one and loads each one's
/// data file into `image`, printing it on `out`. At most one data file is
/// open at a time. Returns false when the run must end; the reason has then
/// been printed on `err` and the name on `out`. `loaded`, when given, is
/// told each data file's name, as opened, once its file has loaded.
bool load_directives(
    DirectiveQueue& directives, DataFileOpener& data_files, RamImage& image,
    std::FILE* out, std::FILE* err,
    const std::function<void(const char* name)>& loaded = nullptr);

#endif
