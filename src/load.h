#ifndef NIMBREL_LOAD_H
#define NIMBREL_LOAD_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "directive_queue.h"
#include "disk_files.h"
#include "load_tracking.h"
#include "loaded_bytes.h"
#include "ram_image.h"
#include "system.h"

class DeclaredList;
class SideFiles;

/// What the options ask of the loads; by default, nothing.
struct LoadOptions {
  /// The directory that relative data file names are found in, or nullptr
  /// for the working directory.
  const char* data_folder = nullptr;
  /// The image offset that no load may end past, or nothing.
  std::optional<std::uint32_t> limit;
  /// Records each load and reports its overlaps, or nullptr.
  LoadTracking* tracking = nullptr;
  /// Marks the bytes that each load wrote, or nullptr.
  LoadedBytes* loaded = nullptr;
  /// Whether a load that succeeds prints nothing (--quiet): the line of one
  /// that fails is printed as without it.
  bool quiet = false;
  /// Told each data file's name, as opened, and its identity, once its file
  /// has loaded; or nullptr.
  SideFiles* side_files = nullptr;
  /// The names, as opened, that data files may have; a load of any other is
  /// refused before its file is opened. Or nullptr, for any name.
  DeclaredList* declared = nullptr;
};

/// Loads the data files of a run's directives, found through `data_files`,
/// into `image`, as `options` ask.
class Loader {
 public:
  /// Takes what memory the loads need before any of them; throws
  /// std::bad_alloc when it can't be had.
  Loader(DataFiles& data_files, RamImage& image,
         const LoadOptions& options = LoadOptions());

  /// Takes the directives out of `directives` one by one and loads each
  /// one's data file, printing it on `out`; a data file that is the file of
  /// `output_file`, or that ends past the limit, is refused. Returns false
  /// when the run must end; the reason has then been printed on `err` (and,
  /// unless the tracking refused an overlap, the name on `out`).
  bool load_directives(DirectiveQueue& directives,
                       const FileIdentity& output_file, std::FILE* out,
                       std::FILE* err);

  /// Before the output file is created: refuses the first of `directives`
  /// (which stay queued) whose data file, as its load would open it, is the
  /// file of `output_file`, found by its name without opening it, and
  /// prints the refusal as its load would. False when one is refused.
  bool check_no_data_file_is(const DirectiveQueue& directives,
                             const FileIdentity& output_file, std::FILE* out,
                             std::FILE* err);

 private:
  DataFiles& data_files_;
  RamImage& image_;
  LoadOptions options_;
  /// Where a load's bytes arrive before the tracking holds them against the
  /// bytes they replace; only when it does.
  std::unique_ptr<unsigned char[]> piece_;
};

#endif
