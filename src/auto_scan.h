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
  /// How many of a view's last bytes the scan looks at again: it asks for
  /// the next view from that many bytes before the end of this one, or
  /// from later. A source whose views end that many bytes past a boundary
  /// of its own has the next one asked from that boundary on.
  static constexpr std::size_t kViewedAgain = 11;

  /// For a source that holds its text in memory of its own (a mapped
  /// file): the text from `place` on, with its count in `count`: at least
  /// 12 bytes unless the text ends sooner, and 0 once it has ended there or
  /// can't be read further. Valid until the next call; nullptr for a source
  /// that can only be read.
  virtual const unsigned char* view(std::uint64_t place, std::size_t& count) {
    static_cast<void>(place);
    count = 0;
    return nullptr;
  }
};

/// Reads `source` to its first end and adds the load directives it holds to
/// `directives`, in the order the loader meets them, holding only a small
/// window of the text at a time; returns how many it added. Throws
/// std::bad_alloc when memory runs out.
///
/// The keyword matches in any letter case and anywhere in the text. After a
/// directive the search goes on from its address field, which finds what
/// the loader finds by going on from the name's second byte with the blank
/// behind the name turned into a NUL: no keyword that begins in the name or
/// runs over its end, and any that begins in the address field.
std::size_t scan_directives(TextSource& source, DirectiveQueue& directives);

#endif
