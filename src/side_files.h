#ifndef NIMBREL_SIDE_FILES_H
#define NIMBREL_SIDE_FILES_H

// The side files that a command line asks for beside the output file (the
// dependency file, the map, the inputs file, the unused inputs file and the
// hex file), through the whole run.

#include <cstdint>
#include <cstdio>
#include <optional>

#include "declared_list.h"
#include "dependency_file.h"
#include "disk_files.h"
#include "hex_file.h"
#include "image_facts.h"
#include "image_map.h"
#include "inputs_file.h"
#include "load_tracking.h"
#include "prefix_map.h"
#include "staged_file.h"
#include "system.h"
#include "unused_inputs_file.h"

/// The run's side files and the files of the run that none of them may
/// take the place of. Each step reports its own failure on the error
/// stream and returns false; the run then ends, and every new side file
/// not yet renamed into place goes, leaving an earlier file of its name as
/// it was.
class SideFiles {
 public:
  /// What the command line asks of the side files: each one's name, or
  /// nullptr when it isn't asked for; the names of the run's auto file and
  /// output file, which they tell of; the prefix map that the map shows
  /// those two through, and the hex file's base address.
  struct Asked {
    const char* dependency_file;
    const char* map_file;
    const char* inputs_file;
    const char* unused_inputs_file;
    const char* hex_file;
    const char* auto_file;
    const char* output_file;
    const PrefixMap* prefix_map;
    std::uint32_t hex_base;
  };

  /// The side files `asked` for, written through `files`, reporting on
  /// `err`; the unused inputs are those of `declared`, which the declared
  /// list is read into before the side files are created.
  SideFiles(const Asked& asked, WrittenFiles& files, std::FILE* err,
            DeclaredList& declared);

  /// Counts the auto file, open as `descriptor`, among the files of the run.
  void add_auto_file(int descriptor);
  /// Creates each side file, before the output file is touched.
  bool create();
  /// Whether a side file needs to know which load wrote each byte.
  bool need_load_tracking() const { return map_file_.has_value(); }
  /// Whether a side file needs to know which bytes any load wrote.
  bool need_loaded_bytes() const {
    return map_file_.has_value() || hex_file_.has_value();
  }
  /// Counts the data file `name`, of `identity`, as loaded.
  void add_data_file(const char* name, const FileIdentity& identity);
  /// Whether each side file may take its place: neither one of the files
  /// of the run (the output file, of identity `output_file`, and the
  /// declared list among them) nor another side file's. Reports the first
  /// that may not.
  bool check_places(const FileIdentity& output_file);
  /// Writes each side file: the loads that `tracking` recorded and the
  /// bytes that `loaded` marks (each nullptr when none was asked for), of
  /// `image`, which `facts` tell of.
  bool write(const LoadTracking* tracking, const LoadedBytes* loaded,
             const RamImage& image, const ImageFacts& facts);
  /// Renames each side file into place, one after the other: when one
  /// fails, those before it are in place already.
  bool keep();

 private:
  bool any() const {
    return dependency_file_ || map_file_ || inputs_file_ || unused_inputs_file_ ||
           hex_file_;
  }
  /// Reports that the dependency file can't be written, for
  /// `error_number`; false.
  bool dependency_file_failed(int error_number) const;
  /// Reports that the map can't be written, for `error_number`; false.
  bool map_file_failed(int error_number) const;
  /// Reports that the inputs file can't be written, for `error_number`;
  /// false.
  bool inputs_file_failed(int error_number) const;
  /// Reports that the unused inputs file can't be written, for
  /// `error_number`; false.
  bool unused_inputs_file_failed(int error_number) const;
  /// Reports that the hex file can't be written, for `error_number`; false.
  bool hex_file_failed(int error_number) const;
  /// Whether a side file renamed to `name` would take the place of a
  /// file of the run, or of one of the side files `before` it.
  template <typename... Before>
  bool would_replace(const char* name, const Before&... before) const;
  /// Takes `step` through each side file in turn, and reports the first
  /// for which it fails, for the error number it returns.
  template <typename Step>
  bool each(Step step);

  std::FILE* err_;
  const char* dependency_file_name_;
  const char* map_file_name_;
  const char* inputs_file_name_;
  const char* unused_inputs_file_name_;
  const char* hex_file_name_;
  const DeclaredList& declared_;
  std::optional<DependencyFile> dependency_file_;
  std::optional<MapFile> map_file_;
  std::optional<InputsFile> inputs_file_;
  std::optional<UnusedInputsFile> unused_inputs_file_;
  std::optional<HexFile> hex_file_;
  RunFiles run_files_;
};

#endif
