#ifndef NIMBREL_DIRECTIVE_QUEUE_H
#define NIMBREL_DIRECTIVE_QUEUE_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

/// One `local dload` directive of an auto file.
struct LoadDirective {
  /// The data file's name up to its first NUL byte, as it is printed and
  /// opened; line-end bytes inside it stay.
  std::string name;
  /// The target address as written, not yet folded to an image offset.
  std::uint32_t address = 0;
};

/// The directives of an auto text, first found first out, packed so that
/// they take little more memory than their names.
class DirectiveQueue {
 public:
  /// Large enough to be given back to the system as soon as it is freed.
  static constexpr std::size_t kDefaultChunkSize = 1024 * 1024;
  /// Small enough that a run of a few directives takes its chunk from the
  /// heap it has, with no system call.
  static constexpr std::size_t kFirstChunkSize = 4096;

  /// A queue held in chunks of at most `chunk_size` bytes, which must not be
  /// 0: the first of kFirstChunkSize, each after it twice the one before.
  explicit DirectiveQueue(std::size_t chunk_size = kDefaultChunkSize)
      : chunk_size_(chunk_size),
        next_chunk_size_(chunk_size < kFirstChunkSize ? chunk_size
                                                      : kFirstChunkSize) {
    // No byte would ever fit.
    assert(chunk_size > 0);
  }

  bool empty() const { return chunks_.empty(); }
  /// How far apart the image offsets of the queued directives' addresses
  /// lie at most: 0 for none or one.
  std::uint32_t offsets_span() const {
    return highest_offset_ > lowest_offset_ ? highest_offset_ - lowest_offset_
                                            : 0;
  }
  /// Adds bytes to the name of the directive being found. The name must
  /// hold no NUL byte.
  void add_to_name(const unsigned char* bytes, std::size_t count);
  /// Ends the directive being found.
  void end_directive(std::uint32_t address);
  /// Takes out the first directive into `directive`, whose name keeps the
  /// room it had; the queue must not be empty. Throws std::bad_alloc when
  /// memory runs out.
  void pop(LoadDirective& directive);
  /// Shows each queued directive in turn, first found first, to `visit`,
  /// leaving them queued, until `visit` returns true; whether one did.
  template <typename Visit>
  bool find(Visit visit) const;

 private:
  void append(const char* bytes, std::size_t count);
  template <typename Use>
  void take(std::size_t count, Use use);

  // Each directive as its name, a NUL and its address in four bytes, low
  // byte first, in chunks that are never moved and are given back as soon
  // as all they hold has been taken out. `taken_` counts what has been
  // taken out of the first.
  std::size_t chunk_size_;
  std::size_t next_chunk_size_;
  std::deque<std::vector<char>> chunks_;
  std::size_t taken_ = 0;
  // The lowest and highest image offsets of the addresses queued so far.
  std::uint32_t lowest_offset_ = 0xFFFFFFFFu;
  std::uint32_t highest_offset_ = 0;
};

template <typename Visit>
bool DirectiveQueue::find(Visit visit) const {
  LoadDirective directive;
  // How many bytes of the address after the name's NUL have been read, or
  // -1 while the name is.
  int address_bytes = -1;
  std::size_t offset = taken_;
  for (const std::vector<char>& chunk : chunks_) {
    const char* at = chunk.data() + offset;
    const char* end = chunk.data() + chunk.size();
    offset = 0;
    while (at < end) {
      if (address_bytes < 0) {
        const void* nul = std::memchr(at, '\0', static_cast<std::size_t>(end - at));
        const char* name_end = nul != nullptr ? static_cast<const char*>(nul) : end;
        directive.name.append(at, name_end);
        at = name_end;
        if (nul == nullptr) break;
        ++at;
        address_bytes = 0;
        directive.address = 0;
        continue;
      }
      directive.address |= std::uint32_t{static_cast<unsigned char>(*at++)}
                           << (8 * address_bytes);
      if (++address_bytes < 4) continue;
      if (visit(static_cast<const LoadDirective&>(directive))) return true;
      directive.name.clear();
      address_bytes = -1;
    }
  }
  return false;
}

#endif
