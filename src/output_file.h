#ifndef NIMBREL_OUTPUT_FILE_H
#define NIMBREL_OUTPUT_FILE_H

#include <cstdio>
#include <optional>
#include <string>

#include "ram_image.h"
#include "system.h"
#include "disk_files.h"

/// The output file, from its creation to the end of the run. Once created
/// it is either the whole section or empty: a write that fails, or an
/// interruption before the run has finished, leaves it empty.
class OutputFile {
 public:
  /// Creates `name` through `files`, or empties the file that has it;
  /// nothing, with errno set, when it can't be created or the system can't
  /// tell which file it is.
  static std::optional<OutputFile> create(const char* name,
                                          WrittenFiles& files);

  OutputFile(OutputFile&& other) noexcept;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;

  /// Which file it is, to tell it from the data files.
  const FileIdentity& identity() const { return identity_; }

  /// Writes `section` and closes the file. When any of that fails, reports
  /// it on `err` and leaves the file empty; false then.
  bool write_whole_or_empty(const RamImage::Section& section, std::FILE* err);

  /// Keeps the file as it has been written: an interruption from now on
  /// leaves it as it is.
  void keep() { forget_output_file_for_interruptions(); }

 private:
  OutputFile(const char* name, WrittenFiles& files, int descriptor,
             const FileIdentity& identity)
      : name_(name), files_(&files), descriptor_(descriptor),
        identity_(identity) {}

  std::string name_;
  WrittenFiles* files_;
  int descriptor_;
  FileIdentity identity_;
};

#endif
