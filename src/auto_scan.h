#ifndef NIMBREL_AUTO_SCAN_H
#define NIMBREL_AUTO_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "data_file.h"
#include "ram_image.h"

/// One `local dload` directive of an auto file.
struct LoadDirective {
  /// The data file's name up to its first NUL byte, as it is printed and
  /// opened; line-end bytes inside it stay.
  std::string name;
  /// The target address as written, not yet folded to an image offset.
  std::uint32_t address;
};

/// Finds the load directives of an auto text in the order the loader meets
/// them. The keyword matches in any letter case and anywhere in the text.
///
/// The text is changed as it is read: the blank that ends each name becomes
/// a NUL, so that it can no longer be part of a later keyword.
class DirectiveScanner {
 public:
  DirectiveScanner(unsigned char* text, std::size_t length)
      : text_(text), length_(length) {}

  /// The next directive, or nothing once the text is used up.
  std::optional<LoadDirective> next();

 private:
  bool keyword_at(std::size_t position) const;

  unsigned char* text_;
  std::size_t length_;
  std::size_t position_ = 0;
};

/// Loads the data file of every directive in `text` into `image`, printing
/// each on `out`. Returns false when the run must end; the reason has then
/// been printed on `err` and `out`.
bool load_directives(unsigned char* text, std::size_t length,
                     DataFileOpener& data_files, RamImage& image,
                     std::FILE* out, std::FILE* err);

#endif
