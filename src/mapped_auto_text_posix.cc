// The auto file's text on POSIX systems: a regular file mapped a window at
// a time, or read where the page cache holds it in small pages, with the
// handler for the bus error of a file that shrinks under its window; and
// open_auto_text, which chooses between this text and a plain read.

#include "mapped_auto_text_posix.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "aligned_read_buffer.h"
#include "system.h"

// Mapping a window pays only where the page cache holds its text in large
// pages (2 MiB folios, say: one fault maps each whole). Where it holds it in
// smaller ones (a file just written in pieces, or read back after it was
// evicted) each fault maps a few, and mapping costs more than copying: up
// to 1.7 times the time of reading the file, on a gigabyte. So a window is
// probed as it is mapped, by touching its first page and the one half a
// window on: two faults show pages smaller than half a window, and so does
// a window that took more than kFaultsOfLargePages in all once scanned. A
// window shorter than the others, at the end of the text, is mapped.
// The text is then read instead, a stretch that doubles after each failed
// probe, kReadPiece at a time into an aligned view of the source's own, at
// offsets that are multiples of kReadAlignment; the window after a stretch
// is mapped to look again.
namespace {

constexpr long kFaultsOfLargePages = 4;
constexpr std::uint64_t kFirstStretch = 2 * kMappedWindow;

}  // namespace

MappedWindow window_showing(std::uint64_t place, std::uint64_t length) {
  // Windows start at multiples of their size, as the page cache's large
  // pages do, so that the system can map each such page whole. Each shows
  // the bytes that the scan scans again from the page behind it, so that
  // the scan asks for the next window where that one starts.
  std::uint64_t start = place & ~std::uint64_t{kMappedWindow - 1};
  std::uint64_t end =
      std::min(length, start + kMappedWindow + TextSource::kRescannedTail);
  return {start, end, end == length};
}

bool shows_large_pages(FaultsCounted counted, long faults) {
  return faults <= (counted == FaultsCounted::kByProbe ? 1 : kFaultsOfLargePages);
}

namespace {

/// Reads the bytes at `first` and `second`, a probe's two touches, without
/// the address sanitizer's check, whose own memory would fault too.
#if defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
void touch(const volatile unsigned char* first,
           const volatile unsigned char* second) {
  static_cast<void>(*first);
  static_cast<void>(*second);
}

/// The faults this process has taken that needed no disk.
long minor_faults() {
  struct rusage usage;
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_minflt : 0;
}

/// Reads up to `capacity` bytes at `offset`, again after a signal; how
/// many, or -1 when the read fails.
ssize_t read_at(int descriptor, unsigned char* destination,
                std::size_t capacity, std::uint64_t offset) {
  for (;;) {
    ssize_t count =
        pread(descriptor, destination, capacity, static_cast<off_t>(offset));
    if (count >= 0 || errno != EINTR) return count;
  }
}

// What the bus-error handler shares with the mapped text. A page of the
// window that the file no longer has, once it has shrunk, raises
// SIGBUS; the handler puts a page of zeros in its place and records that
// the file shrank, and the run ends with the error at the next window.
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free,
              "the handler reads the window without a lock");
std::atomic<std::uintptr_t> window_begin{0};
std::atomic<std::size_t> window_length{0};
volatile std::sig_atomic_t file_shrank = 0;
std::size_t page_size = 0;
struct sigaction earlier_action;

/// Puts a page of zeros where `address` is, if the window holds it; false
/// when it doesn't, or the page can't be put there.
bool put_zero_page(std::uintptr_t address) {
  std::uintptr_t begin = window_begin.load();
  if (begin == 0 || address < begin || address - begin >= window_length.load())
    return false;
  // mmap is not among the calls POSIX lists as safe in a handler, but on
  // the systems that map files here (Linux, the BSDs, macOS) it is a bare
  // system call that takes no lock and allocates nothing in the process.
  void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
  return mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
              -1, 0) != MAP_FAILED;
}

void on_bus_error(int signal, siginfo_t* information, void* context) {
  int error_number = errno;
  if (put_zero_page(reinterpret_cast<std::uintptr_t>(information->si_addr))) {
    file_shrank = 1;
    errno = error_number;
    return;
  }
  // Not the window's: the signal does what it did before the text was
  // mapped. A fault repeats when the handler returns, now under the
  // earlier action; a signal sent by another process is sent again.
  sigaction(SIGBUS, &earlier_action, nullptr);
  if (earlier_action.sa_flags & SA_SIGINFO) {
    earlier_action.sa_sigaction(signal, information, context);
  } else if (earlier_action.sa_handler == SIG_DFL) {
    raise(signal);
  } else if (earlier_action.sa_handler != SIG_IGN) {
    earlier_action.sa_handler(signal);
  }
  errno = error_number;
}

/// A regular auto file's text, mapped a window at a time, or read into a
/// view of its own where a window shows that the page cache holds the file
/// in small pages. The handler serves one window, so there is at most one
/// of these at a time: `open_auto_text` reads any other.
class MappedAutoText : public ReadAutoText {
 public:
  static bool exists() { return exists_; }

  explicit MappedAutoText(int descriptor) : ReadAutoText(descriptor) {
    exists_ = true;
  }
  ~MappedAutoText() override {
    unmap();
    sigaction(SIGBUS, &earlier_action, nullptr);
    exists_ = false;
  }
  MappedAutoText(const MappedAutoText&) = delete;
  MappedAutoText& operator=(const MappedAutoText&) = delete;

  TextView view(std::uint64_t place) override {
    if (file_shrank) return text_lost();
    if (place < read_until_) return read_from(place);
    Result<std::uint64_t> length = file_length();
    if (length.error != 0) return unreadable(length.error);
    if (place >= length.value) return past_the_end(place);
    MappedWindow window = window_showing(place, length.value);
    // At the end of the text the scan asks for the window it has again.
    if (!is_mapped(window)) return take(window, place);
    return shown(window, place);
  }

 private:
  /// What the file lost under its window can't be read: a read would
  /// fail the same way.
  TextView text_lost() { return unreadable(EIO); }

  /// The file's length, asked at each window for a file that grows or
  /// shrinks while it is scanned.
  Result<std::uint64_t> file_length() const {
    struct stat status;
    if (fstat(descriptor_, &status) != 0) return {0, errno};
    return {static_cast<std::uint64_t>(status.st_size), 0};
  }

  /// The end of the text, where it can't be shown further for the system's
  /// `error_number`.
  TextView unreadable(int error_number) {
    unmap();
    return {&no_byte_, 0, true, error_number};
  }

  /// The view from `place` at or past the file's end. A file that says it
  /// is empty may not be (the kernel's own files say so): it is read
  /// instead.
  TextView past_the_end(std::uint64_t place) {
    unmap();
    return place == 0 ? TextView{} : end_of_text();
  }

  bool is_mapped(const MappedWindow& window) const {
    return window_begin.load() != 0 && window.start == window_start_ &&
           window.span() == window_length.load();
  }

  /// Maps `window` and shows it from `place` on, or reads the text from
  /// `place` on where the faults show that the page cache holds it in small
  /// pages. Only the first window and the one after a stretch read are
  /// probed: the next ones are told by their faults.
  TextView take(const MappedWindow& window, std::uint64_t place) {
    bool large_pages =
        window_begin.load() == 0 ||
        shows_large_pages(FaultsCounted::kOverScan,
                          minor_faults() - faults_before_window_);
    unmap();
    if (!large_pages) return read_stretch(window.start, place);
    if (int error_number = map(window)) {
      // A file system that can't map its files has them read.
      return place == 0 ? TextView{} : unreadable(error_number);
    }
    if (probe_due_ && !window.is_short()) {
      long faults = probe();
      if (file_shrank) return text_lost();
      if (!shows_large_pages(FaultsCounted::kByProbe, faults)) {
        unmap();
        return read_stretch(window.start, place);
      }
      stretch_ = kFirstStretch;
      probe_due_ = false;
    }
    return shown(window, place);
  }

  /// Maps `window`; 0, or the system's error number when it can't.
  int map(const MappedWindow& window) {
    void* mapped = mmap(nullptr, window.span(), PROT_READ, MAP_PRIVATE,
                        descriptor_, static_cast<off_t>(window.start));
    if (mapped == MAP_FAILED) return errno;
    window_length.store(window.span());
    window_begin.store(reinterpret_cast<std::uintptr_t>(mapped));
    window_start_ = window.start;
    faults_before_window_ = minor_faults();
    return 0;
  }

  /// Touches the mapped window's first page and the one half a window on;
  /// the faults that took.
  long probe() {
    long before = faults_before_window_;
    const auto* bytes = reinterpret_cast<const unsigned char*>(window_begin.load());
    touch(bytes, bytes + kMappedWindow / 2);
    faults_before_window_ = minor_faults();
    return faults_before_window_ - before;
  }

  TextView shown(const MappedWindow& window, std::uint64_t place) const {
    return {reinterpret_cast<const unsigned char*>(window_begin.load()) +
                static_cast<std::size_t>(place - window.start),
            static_cast<std::size_t>(window.end - place), window.reaches_end};
  }

  /// Reads the text from `place` on, and the rest of a stretch from
  /// `start`, twice as long as the one before it.
  TextView read_stretch(std::uint64_t start, std::uint64_t place) {
    read_until_ = start + stretch_;
    stretch_ *= 2;
    probe_due_ = true;
    if (!read_buffer_) read_buffer_.emplace(kReadPiece);
    read_end_ = 0;
    return read_from(place);
  }

  /// The text from `place` on, read into the source's own view: behind
  /// what the last read showed from `place` on, or from the aligned offset
  /// before `place`.
  TextView read_from(std::uint64_t place) {
    unsigned char* area = read_buffer_->area();
    std::uint64_t offset = place & ~std::uint64_t{kReadAlignment - 1};
    std::size_t kept = 0;
    if (read_end_ != 0 && place <= read_end_ &&
        read_end_ - place <= read_shown_ && read_end_ - place <= kReadAlignment) {
      kept = static_cast<std::size_t>(read_end_ - place);
      std::memmove(area - kept, read_view_end_ - kept, kept);
      offset = read_end_;
    }
    ssize_t count = read_at(descriptor_, area, kReadPiece, offset);
    if (count < 0) return unreadable(errno);
    auto length = static_cast<std::size_t>(count);
    read_end_ = offset + length;
    read_view_end_ = area + length;
    const unsigned char* begin = kept > 0 ? area - kept : area + (place - offset);
    if (begin > read_view_end_) begin = read_view_end_;
    read_shown_ = static_cast<std::size_t>(read_view_end_ - begin);
    return {begin, read_shown_, length < kReadPiece};
  }

  void unmap() {
    std::uintptr_t begin = window_begin.exchange(0);
    if (begin == 0) return;
    munmap(reinterpret_cast<void*>(begin), window_length.load());
  }

  /// The view at the text's end.
  TextView end_of_text() const { return {&no_byte_, 0, true}; }

  static bool exists_;
  // Where the mapped window starts in the file.
  std::uint64_t window_start_ = 0;
  long faults_before_window_ = 0;
  // How much the next stretch read instead of mapped is, and whether the
  // next window mapped is probed.
  std::uint64_t stretch_ = kFirstStretch;
  bool probe_due_ = true;
  // The text before this place is read, not mapped, into read_buffer_;
  // the last read ended at read_end_ in the file, and its view,
  // read_shown_ bytes, at read_view_end_.
  std::uint64_t read_until_ = 0;
  std::optional<AlignedReadBuffer> read_buffer_;
  std::uint64_t read_end_ = 0;
  const unsigned char* read_view_end_ = nullptr;
  std::size_t read_shown_ = 0;
  // Where an empty view points.
  const unsigned char no_byte_ = 0;
};

bool MappedAutoText::exists_ = false;

/// Whether the file open as `descriptor` is mapped rather than read: a
/// regular file, not short, while no other mapped text exists. A file that
/// says it is empty may not be (the kernel's own files say so), and is
/// read.
bool is_mapped_auto_file(int descriptor) {
  struct stat status;
  return !MappedAutoText::exists() && fstat(descriptor, &status) == 0 &&
         S_ISREG(status.st_mode) &&
         static_cast<std::uint64_t>(status.st_size) >= kAutoFileReadWhole;
}

}  // namespace

std::unique_ptr<TextSource> open_auto_text(int descriptor) {
  if (!is_mapped_auto_file(descriptor))
    return std::make_unique<ReadAutoText>(descriptor);
  page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &earlier_action) != 0)
    return std::make_unique<ReadAutoText>(descriptor);
  file_shrank = 0;
  return std::make_unique<MappedAutoText>(descriptor);
}
