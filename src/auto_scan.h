#ifndef NIMBREL_AUTO_SCAN_H
#define NIMBREL_AUTO_SCAN_H

#include <cstddef>
#include <cstdint>

#include "directive_queue.h"

/// Supplies the text of an auto file, a piece at a time.
class TextSource {
 public:
  virtual ~TextSource() = default;
  /// Reads up to `capacity` bytes into `destination` and returns how many;
  /// 0 once the text has ended or can't be read further.
  virtual std::size_t read(unsigned char* destination,
                           std::size_t capacity) = 0;
};

/// Reads `source` to its first end and adds the load directives it holds to
/// `directives`, in the order the loader meets them, holding only a small
/// window of the text at a time. Throws std::bad_alloc when memory runs out.
///
/// The keyword matches in any letter case and anywhere in the text. After a
/// directive the search goes on from its address field, which finds what
/// the loader finds by going on from the name's second byte with the blank
/// behind the name turned into a NUL: no keyword that begins in the name or
/// runs over its end, and any that begins in the address field.
void scan_directives(TextSource& source, DirectiveQueue& directives);

#endif
