#include "directive_queue.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "ram_image.h"

void DirectiveQueue::append(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (chunks_.empty() ||
        chunks_.back().size() == chunks_.back().capacity()) {
      chunks_.emplace_back();
      chunks_.back().reserve(next_chunk_size_);
      next_chunk_size_ = std::min(chunk_size_, 2 * next_chunk_size_);
    }
    std::vector<char>& last = chunks_.back();
    // Filling stops at the reserved capacity, so the vector doesn't reallocate; the rest goes into
    // a new chunk.
    std::size_t piece = std::min(count, last.capacity() - last.size());
    last.insert(last.end(), bytes, bytes + piece);
    bytes += piece;
    count -= piece;
  }
}

/// Takes `count` bytes out of the front of the queue, handing them to `use`
/// a piece at a time.
template <typename Use>
void DirectiveQueue::take(std::size_t count, Use use) {
  while (count > 0) {
    std::vector<char>& first = chunks_.front();
    std::size_t piece = std::min(count, first.size() - taken_);
    use(first.data() + taken_, piece);
    taken_ += piece;
    count -= piece;
    if (taken_ == first.size()) {
      chunks_.pop_front();
      taken_ = 0;
    }
  }
}

// The bytes must hold no zero, which pop would take for the name's end.
void DirectiveQueue::add_to_name(const unsigned char* bytes,
                                 std::size_t count) {
  append(reinterpret_cast<const char*>(bytes), count);
}

void DirectiveQueue::end_directive(std::uint32_t address) {
  // The address 0x80090000 is stored as 00 00 09 80 after the zero.
  const char record[] = {'\0', static_cast<char>(address & 0xFF),
                         static_cast<char>(address >> 8 & 0xFF),
                         static_cast<char>(address >> 16 & 0xFF),
                         static_cast<char>(address >> 24 & 0xFF)};
  append(record, sizeof record);
  std::uint32_t offset = RamImage::offset_of(address);
  lowest_offset_ = std::min(lowest_offset_, offset);
  highest_offset_ = std::max(highest_offset_, offset);
}

void DirectiveQueue::pop(LoadDirective& directive) {
  assert(!empty());
  std::size_t name_length = 0;
  // Used bytes lie in the first chunk alone, so the offset drops to 0 after it.
  std::size_t offset = taken_;
  for (const std::vector<char>& chunk : chunks_) {
    const char* begin = chunk.data() + offset;
    const char* end = chunk.data() + chunk.size();
    const char* nul = std::find(begin, end, '\0');
    name_length += static_cast<std::size_t>(nul - begin);
    if (nul != end) break;
    offset = 0;
  }
  // The name's chunks are given back as it moves over, so that a long one
  // is never held twice.
  // On a 32-bit system the queue can hold a name longer than a string can,
  // which is memory that the name can't have.
  if (name_length > directive.name.max_size()) throw std::bad_alloc();
  directive.name.clear();
  // Reserving comes before take, so a failed allocation leaves the queued bytes in place.
  directive.name.reserve(name_length);
  take(name_length, [&directive](const char* piece, std::size_t count) {
    directive.name.append(piece, count);
  });
  // The record may straddle two chunks, so its pieces are gathered here; its first byte is the
  // name's zero.
  unsigned char record[5];
  std::size_t filled = 0;
  take(sizeof record, [&](const char* piece, std::size_t count) {
    std::memcpy(record + filled, piece, count);
    filled += count;
  });
  directive.address = std::uint32_t{record[1]} | std::uint32_t{record[2]} << 8 |
                      std::uint32_t{record[3]} << 16 |
                      std::uint32_t{record[4]} << 24;
}
