#ifndef NIMBREL_IMAGE_MAP_H
#define NIMBREL_IMAGE_MAP_H

// The map of the image: a JSON document that names the loads and tells,
// for each byte of the section, which load wrote it. Its first key gives
// the version of its keys: a key added keeps the version; a key renamed or
// removed, or one whose meaning changes, raises it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "image_facts.h"
#include "load_tracking.h"
#include "staged_file.h"

/// `bytes` as a JSON string, quotes and all: valid UTF-8 stands as it is,
/// but for the quote, the backslash and the controls below 0x20, which are
/// escaped; each byte that is no part of a valid UTF-8 sequence becomes
/// U+FFFD.
std::string json_string(std::string_view bytes);

/// The map file: the map, written into a side file that takes the map
/// file's place only when the run succeeds.
class MapFile : private StagedFile {
 public:
  // Created, asked of its place and renamed into place as a staged file.
  using StagedFile::create;
  using StagedFile::shares_place_with;
  using StagedFile::keep;

  /// The map file `name` of a run on `auto_file` into `output_file`, the
  /// names as the map shows them, written through `files`.
  MapFile(const char* name, std::string auto_file, std::string output_file,
          WrittenFiles& files)
      : StagedFile(name, files),
        auto_file_(std::move(auto_file)),
        output_file_(std::move(output_file)) {}

  /// Writes the map of the image that `facts` tell of, with the loads that
  /// `tracking` recorded, into the side file, and closes it; the error
  /// number when that fails.
  int write(const LoadTracking& tracking, const ImageFacts& facts);

 private:
  std::string auto_file_;
  std::string output_file_;
};

#endif
