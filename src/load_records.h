#ifndef NIMBREL_LOAD_RECORDS_H
#define NIMBREL_LOAD_RECORDS_H

// What the loads keep beside the image when the command line asks for it,
// and what the command line asks of the loads.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "command_line.h"
#include "declared_list.h"
#include "load.h"
#include "load_tracking.h"
#include "loaded_bytes.h"
#include "ram_image.h"
#include "side_files.h"

/// What the loads keep beside the image, only for an option that asks:
/// which load wrote each byte, and which bytes any load wrote.
struct LoadRecords {
  /// For `line` and its `side_files`, on a run of `directive_count` loads.
  /// Throws std::bad_alloc when the memory can't be had.
  LoadRecords(const CommandLine& line, const SideFiles& side_files,
              std::size_t directive_count);
  LoadTracking* tracking_if_kept() { return tracking ? &*tracking : nullptr; }
  LoadedBytes* loaded_if_kept() { return loaded ? &*loaded : nullptr; }

  std::optional<LoadTracking> tracking;
  std::optional<LoadedBytes> loaded;
};

/// What `line` asks of the loads: they keep the `records` that are asked
/// for, `side_files` are told of each data file that has loaded, and a data
/// file must be in `declared` when `line` names a declared list.
LoadOptions load_options_for(const CommandLine& line, LoadRecords& records,
                             SideFiles& side_files, DeclaredList& declared);

/// Makes each byte of the section from `grab_start` that no load wrote
/// `fill`, as `loaded` tells them.
void fill_unloaded(RamImage& image, const LoadedBytes& loaded,
                   std::uint32_t grab_start, std::uint8_t fill);

#endif
