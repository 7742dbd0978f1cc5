#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "disk.h"

namespace {

// Large enough that the text takes few mappings, small enough that the
// run's memory stays small: the window's pages are the file's, and they are
// given back as the window moves on.
constexpr std::size_t kMappedWindow = 2 * 1024 * 1024;

// The window being scanned, for the bus-error handler. A page of it that the
// file no longer has, after the file was cut, raises SIGBUS; the handler
// puts a page of zeros in its place and records the cut, and the run ends
// with the error at the next window.
unsigned char* volatile mapped_window = nullptr;
volatile std::size_t mapped_length = 0;
volatile sig_atomic_t file_was_cut = 0;
std::size_t page_size = 0;
struct sigaction earlier_handler;

void on_bus_error(int signal, siginfo_t* information, void* context) {
  auto address = reinterpret_cast<std::uintptr_t>(information->si_addr);
  auto begin = reinterpret_cast<std::uintptr_t>(mapped_window);
  if (begin != 0 && address >= begin && address - begin < mapped_length) {
    void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
    if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
             -1, 0) != MAP_FAILED) {
      file_was_cut = 1;
      return;
    }
  }
  // Not the window's: the signal does what it would have done.
  sigaction(SIGBUS, &earlier_handler, nullptr);
  if (earlier_handler.sa_flags & SA_SIGINFO) {
    earlier_handler.sa_sigaction(signal, information, context);
  } else if (earlier_handler.sa_handler != SIG_DFL &&
             earlier_handler.sa_handler != SIG_IGN) {
    earlier_handler.sa_handler(signal);
  }
}

/// A regular auto file's text, mapped a window at a time.
class MappedAutoText : public AutoText {
 public:
  explicit MappedAutoText(int descriptor) : descriptor_(descriptor) {}
  ~MappedAutoText() override {
    unmap();
    sigaction(SIGBUS, &earlier_handler, nullptr);
  }
  MappedAutoText(const MappedAutoText&) = delete;
  MappedAutoText& operator=(const MappedAutoText&) = delete;

  const unsigned char* view(std::uint64_t place, std::size_t& count) override {
    count = 0;
    unmap();
    if (file_was_cut) {
      // What the cut took can't be read: a read would fail the same way.
      fail(EIO);
      return &nothing_;
    }
    // The file's length is asked each time, for a file that grows or
    // shrinks while it is scanned.
    struct stat status;
    if (fstat(descriptor_, &status) != 0) {
      fail(errno);
      return &nothing_;
    }
    auto length = static_cast<std::uint64_t>(status.st_size);
    std::uint64_t offset = place;
    // A file that says it is empty may not be (the kernel's own files say
    // so): it is read instead.
    if (offset >= length) return place == 0 ? nullptr : &nothing_;
    std::uint64_t first_page = offset & ~std::uint64_t{page_size - 1};
    auto span = static_cast<std::size_t>(
        std::min<std::uint64_t>(kMappedWindow, length - first_page));
    void* mapped = mmap(nullptr, span, PROT_READ, MAP_PRIVATE, descriptor_,
                        static_cast<off_t>(first_page));
    if (mapped == MAP_FAILED) {
      // A file system that can't map its files has them read.
      if (place == 0) return nullptr;
      fail(errno);
      return &nothing_;
    }
    mapped_window = static_cast<unsigned char*>(mapped);
    mapped_length = span;
    auto skipped = static_cast<std::size_t>(offset - first_page);
    count = span - skipped;
    return mapped_window + skipped;
  }

  /// Reads the file where it can't be mapped.
  std::size_t read(unsigned char* destination, std::size_t capacity) override {
    for (;;) {
      ssize_t count = ::read(descriptor_, destination, capacity);
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) {
        fail(errno);
        return 0;
      }
    }
  }

 private:
  void unmap() {
    if (mapped_window == nullptr) return;
    munmap(mapped_window, mapped_length);
    mapped_window = nullptr;
    mapped_length = 0;
  }

  int descriptor_;
  // Where an empty view points.
  const unsigned char nothing_ = 0;
};

}  // namespace

std::unique_ptr<AutoText> open_auto_text(std::FILE* file) {
  int descriptor = fileno(file);
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    return std::make_unique<FileTextSource>(file);
  page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct sigaction handler {};
  handler.sa_sigaction = on_bus_error;
  handler.sa_flags = SA_SIGINFO;
  sigemptyset(&handler.sa_mask);
  if (sigaction(SIGBUS, &handler, &earlier_handler) != 0)
    return std::make_unique<FileTextSource>(file);
  file_was_cut = 0;
  return std::make_unique<MappedAutoText>(descriptor);
}
