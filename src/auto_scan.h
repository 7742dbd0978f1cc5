#ifndef NIMBREL_AUTO_SCAN_H
#define NIMBREL_AUTO_SCAN_H

#include <cstddef>

#include "directive_queue.h"
#include "text_source.h"

/// What a scan found.
struct ScannedText {
  /// How many directives it added.
  std::size_t directives;
  /// The system's error number for the read that ended the text early, or
  /// 0 when it ran to its end.
  int error;
};

/// Reads `source` to its first end and adds the load directives it holds to
/// `directives`, in the order the loader meets them, holding only a small
/// window of the text at a time. Throws std::bad_alloc when memory runs
/// out.
///
/// The keyword matches in any letter case and anywhere in the text. After a
/// directive the search goes on from its address field, which finds what
/// the loader finds by going on from the name's second byte with the blank
/// behind the name turned into a NUL: no keyword that begins in the name or
/// runs over its end, and any that begins in the address field.
ScannedText scan_directives(TextSource& source, DirectiveQueue& directives);

#endif
