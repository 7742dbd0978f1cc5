#ifndef NIMBREL_OUTPUT_FILE_H
#define NIMBREL_OUTPUT_FILE_H

#include <optional>
#include <string>

#include "ram_image.h"
#include "system.h"

/// The output file, from its creation to the end of the run. Once created
/// it is either the whole section or empty: a write that fails, or an
/// interruption before the run has finished, leaves it empty.
class OutputFile {
 public:
  /// Creates `name`, or empties the file that has it; nothing, with errno
  /// set, when it can't be created or the system can't tell which file it
  /// is.
  static std::optional<OutputFile> create(const char* name);

  OutputFile(OutputFile&& other) noexcept;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;

  /// Which file it is, to tell it from the data files.
  const FileIdentity& identity() const { return identity_; }

  /// Writes `section` and closes the file. When any of that fails, reports
  /// it and leaves the file empty; false then.
  bool write_whole_or_empty(const RamImage::Section& section);

  /// Keeps the file as it has been written: an interruption from now on
  /// leaves it as it is.
  void keep() { forget_output_file_for_interruptions(); }

 private:
  OutputFile(const char* name, int descriptor, const FileIdentity& identity)
      : name_(name), descriptor_(descriptor), identity_(identity) {}

  std::string name_;
  int descriptor_;
  FileIdentity identity_;
};

#endif
