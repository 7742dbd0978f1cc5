#ifndef NIMBREL_OUTPUT_FILE_H
#define NIMBREL_OUTPUT_FILE_H

#include <cstdio>
#include <string>

#include "ram_image.h"
#include "system.h"
#include "disk_files.h"

/// The output file, from its creation to the end of the run. Once created
/// it is either the whole section or empty: a write that fails, or a
/// signal before the run has finished, leaves it empty.
class OutputFile {
 public:
  /// The output file `name`, made and written through `files`.
  OutputFile(const char* name, WrittenFiles& files)
      : name_(name), files_(files) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Creates the file, or empties the file that has its name; the error
  /// number when it can't be created or the system can't tell which file
  /// it is.
  int create();

  /// Which file it is, to tell it from the data files; once created.
  const FileIdentity& identity() const { return identity_; }

  /// Writes `section` and closes the file. When any of that fails, reports
  /// it on `err` and leaves the file empty; false then.
  bool write_whole_or_empty(const RamImage::Section& section, std::FILE* err);

  /// Keeps the file as it has been written: a signal from now on
  /// leaves it as it is.
  void keep() { forget_output_file_for_signals(); }

 private:
  std::string name_;
  WrittenFiles& files_;
  int descriptor_ = -1;
  FileIdentity identity_{};
};

#endif
