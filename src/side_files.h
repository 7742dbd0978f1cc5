#ifndef NIMBREL_SIDE_FILES_H
#define NIMBREL_SIDE_FILES_H

// The side files that a command line asks for beside the output file (the
// dependency file and the map), through the whole run.

#include <cstdint>
#include <cstdio>
#include <optional>

#include "dependency_file.h"
#include "image_facts.h"
#include "image_map.h"
#include "load_tracking.h"
#include "side_file.h"
#include "system.h"
#include "disk_files.h"

/// The run's side files and the files of the run that none of them may
/// take the place of. Each step reports its own failure on the error
/// stream and returns false; the run then ends, and every new side file
/// not yet renamed into place goes, leaving an earlier file of its name as
/// it was.
class SideFiles {
 public:
  /// The names that the side files need: each side file's own, or nullptr
  /// when it isn't asked for, and those of the run's auto file and output
  /// file, which they tell of.
  struct Names {
    const char* dependency_file;
    const char* map_file;
    const char* auto_file;
    const char* output_file;
  };

  /// The side files that `names` ask for, written through `files`,
  /// reporting on `err`.
  SideFiles(const Names& names, WrittenFiles& files, std::FILE* err);

  /// Counts the auto file, open as `descriptor`, among the files of the run.
  void add_auto_file(int descriptor);
  /// Creates each side file, before the output file is touched.
  bool create();
  /// Whether a side file needs to know which load wrote each byte.
  bool need_load_tracking() const { return map_file_.has_value(); }
  /// Whether a side file needs to know which bytes any load wrote.
  bool need_written_bytes() const { return map_file_.has_value(); }
  /// Counts the data file `name`, of `identity`, as loaded.
  void add_data_file(const char* name, const FileIdentity& identity);
  /// Whether each side file may take its place: neither one of the files
  /// of the run (the output file, of identity `output_file`, among them)
  /// nor another side file's. Reports the first that may not.
  bool check_places(const FileIdentity& output_file);
  /// Writes each side file: the loads that `tracking` recorded (nullptr
  /// when none was asked for) and the image that `facts` tell of.
  bool write(const LoadTracking* tracking, const ImageFacts& facts);
  /// Renames each side file into place, one after the other: when one
  /// fails, those before it are in place already.
  bool keep();

 private:
  bool any() const { return dependency_file_ || map_file_; }
  /// Reports, for errno, that the dependency file can't be written; false.
  bool dependency_file_failed() const;
  /// Reports, for errno, that the map can't be written; false.
  bool map_file_failed() const;
  /// Takes `step` through each side file in turn, and reports the first
  /// for which it fails.
  template <typename Step>
  bool each(Step step);

  std::FILE* err_;
  const char* dependency_file_name_;
  const char* map_file_name_;
  std::optional<DependencyFile> dependency_file_;
  std::optional<MapFile> map_file_;
  RunFiles run_files_;
};

#endif
