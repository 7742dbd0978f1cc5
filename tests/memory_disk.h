#ifndef NIMBREL_TESTS_MEMORY_DISK_H
#define NIMBREL_TESTS_MEMORY_DISK_H

// The scan's and the loader's interfaces to the disk, held in memory.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "auto_scan.h"
#include "system.h"
#include "load.h"

/// Queues `directives` as the scan would, in chunks of `chunk_size` bytes.
inline DirectiveQueue queue_of(
    const std::vector<LoadDirective>& directives,
    std::size_t chunk_size = DirectiveQueue::kDefaultChunkSize) {
  DirectiveQueue queue(chunk_size);
  for (const LoadDirective& directive : directives) {
    queue.add_to_name(
        reinterpret_cast<const unsigned char*>(directive.name.data()),
        directive.name.size());
    queue.end_directive(directive.address);
  }
  return queue;
}

/// Takes every directive out of `queue`, in order.
inline std::vector<LoadDirective> drain(DirectiveQueue& queue) {
  std::vector<LoadDirective> directives;
  while (!queue.empty()) {
    directives.emplace_back();
    queue.pop(directives.back());
  }
  return directives;
}

/// Hands out a text in pieces of at most `piece` bytes.
class MemorySource : public TextSource {
 public:
  MemorySource(const std::string& text, std::size_t piece)
      : text_(text), piece_(piece) {}
  TextRead read(unsigned char* destination, std::size_t capacity) override {
    std::size_t count = std::min({capacity, piece_, text_.size() - position_});
    std::memcpy(destination, text_.data() + position_, count);
    position_ += count;
    return {count, 0};
  }

 private:
  const std::string& text_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

/// Shows a text `piece` bytes at a time from wherever it is asked, as a
/// mapped file does; each view is a copy of its own, given back at the
/// next, so that a scan that holds on to a view reads freed memory.
class MemoryViewSource : public TextSource {
 public:
  MemoryViewSource(const std::string& text, std::size_t piece)
      : text_(text), piece_(piece) {}
  TextRead read(unsigned char*, std::size_t) override { return {}; }
  TextView view(std::uint64_t place) override {
    std::size_t from = std::min<std::uint64_t>(place, text_.size());
    std::size_t count = std::min(piece_, text_.size() - from);
    view_ = std::make_unique<unsigned char[]>(count + 1);
    std::memcpy(view_.get(), text_.data() + from, count);
    return {view_.get(), count, from + count == text_.size()};
  }

 private:
  const std::string& text_;
  std::size_t piece_;
  std::unique_ptr<unsigned char[]> view_;
};

/// The directives in `text`, scanned as it is read in pieces of `piece`
/// bytes or, `viewed`, as it is shown in place that many bytes at a time,
/// and queued in chunks of `chunk_size` bytes.
inline std::vector<LoadDirective> scan_text(
    const std::string& text, std::size_t piece,
    std::size_t chunk_size = DirectiveQueue::kDefaultChunkSize,
    bool viewed = false) {
  MemorySource read_source(text, piece);
  MemoryViewSource view_source(text, piece);
  TextSource& source = viewed ? static_cast<TextSource&>(view_source)
                              : static_cast<TextSource&>(read_source);
  DirectiveQueue directives(chunk_size);
  scan_directives(source, directives);
  return drain(directives);
}

/// Data files held in memory, in place of the disk.
class MemoryDataFiles : public DataFiles {
 public:
  struct Entry {
    std::string bytes;
    FileIdentity identity{0, 0};
    bool measurable = true;
    bool regular = true;
    bool readable = true;
  };
  std::map<std::string, Entry> files;
  /// The identity of the run's output file.
  FileIdentity output_file{1, 1};
  /// The names of the files read, in order, once for each read.
  std::vector<std::string> reads;
  /// How many files are open now.
  int open_count = 0;

  int open(const char* name) override {
    auto found = files.find(name);
    if (found == files.end()) return ENOENT;
    open_ = &*found;
    position_ = 0;
    ++open_count;
    return 0;
  }
  std::optional<FileFacts> facts() override {
    const Entry& entry = open_->second;
    if (!entry.measurable) return std::nullopt;
    return FileFacts{entry.bytes.size(), entry.regular, entry.identity};
  }
  bool read_exactly(unsigned char* destination, std::size_t count) override {
    const Entry& entry = open_->second;
    reads.push_back(open_->first);
    if (!entry.readable || count > entry.bytes.size() - position_) return false;
    std::memcpy(destination, entry.bytes.data() + position_, count);
    position_ += count;
    return true;
  }
  void close() override {
    open_ = nullptr;
    --open_count;
  }

 private:
  const std::pair<const std::string, Entry>* open_ = nullptr;
  std::size_t position_ = 0;
};

#endif
