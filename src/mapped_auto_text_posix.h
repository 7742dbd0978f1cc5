#ifndef NIMBREL_MAPPED_AUTO_TEXT_POSIX_H
#define NIMBREL_MAPPED_AUTO_TEXT_POSIX_H

// How a regular auto file's text is taken on POSIX systems: mapped a window
// at a time where the page cache holds it in large pages, read where it
// doesn't. These are the rules, apart from the calls that carry them out
// in mapped_auto_text_posix.cc, which open_auto_text hands out.

#include <cstddef>
#include <cstdint>

/// Large enough that the text takes few mappings, small enough that the
/// run's memory stays small: the window's pages are the file's, and they
/// are given back as the window moves on.
constexpr std::size_t kMappedWindow = 2 * 1024 * 1024;

/// The part of the file that one mapping shows.
struct MappedWindow {
  std::uint64_t start;
  std::uint64_t end;
  /// Whether the window ends where the file does.
  bool reaches_end;

  std::size_t span() const { return static_cast<std::size_t>(end - start); }
  /// A window cut short by the file's end, which is mapped without a probe.
  bool is_short() const { return span() <= kMappedWindow; }
};

/// The window that shows `place` of a file `length` bytes long, `place`
/// before its end.
MappedWindow window_showing(std::uint64_t place, std::uint64_t length);

/// Where a mapped window's minor faults were counted.
enum class FaultsCounted {
  /// By the probe: the first page touched, and the one half a window on.
  kByProbe,
  /// Over the whole window, once the scan went through it.
  kOverScan,
};

/// Whether `faults` show that the page cache holds the window's text in
/// large pages, so that the text goes on mapped; else the text from there
/// is read, a stretch at a time.
bool shows_large_pages(FaultsCounted counted, long faults);

#endif
