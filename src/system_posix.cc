// The system layer on POSIX systems: system.h's interface, in its order.
//
//   Files            open, create, read, write, close, truncate and rename by
//                    descriptor and by name; a file's identity and links
//   The process      the standard streams and the file-size limit
//   Signals          the signals' handler and what it undoes: the output
//                    file's truncation and the new side files' removal
//   The auto file    in mapped_auto_text_posix.cc, a room of its own
//   The RAM image's memory
//                    the aligned block and its pages

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "system.h"

namespace {

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)};
}

/// What an open() that gave `descriptor` returns.
Result<int> opened(int descriptor) {
  if (descriptor == -1) return {-1, errno};
  return {descriptor, 0};
}

}  // namespace

// Files

Result<int> open_for_reading(const char* name) {
  return opened(open(name, O_RDONLY));
}

Result<int> open_data_file(const char* name, std::optional<FileFacts>& facts) {
  int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (descriptor == -1) return {-1, errno};
  Result<FileFacts> known = file_facts(descriptor);
  facts = known.error == 0 ? std::optional<FileFacts>(known.value)
                           : std::nullopt;
  // A regular file's reads wait for the disk again, as they would have;
  // any other file is refused before it is read. Linux lets a regular
  // file's reads wait whatever the flag says, and saves the two calls.
#if !defined(__linux__)
  if (facts && facts->is_regular_file) {
    int flags = fcntl(descriptor, F_GETFL);
    if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      int error_number = errno;
      close(descriptor);
      return {-1, error_number};
    }
  }
#endif
  return {descriptor, 0};
}

Result<int> create_or_empty(const char* name) {
  return opened(open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666));
}

Result<FileFacts> file_facts(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return {{}, errno};
  return {{static_cast<std::uint64_t>(status.st_size), S_ISREG(status.st_mode),
           identity_of(status)},
          0};
}

Result<std::size_t> read_some(int descriptor, unsigned char* destination,
                              std::size_t capacity) {
  capacity = std::min<std::size_t>(capacity, SSIZE_MAX);
  for (;;) {
    ssize_t count = read(descriptor, destination, capacity);
    if (count >= 0) return {static_cast<std::size_t>(count), 0};
    if (errno != EINTR) return {0, errno};
  }
}

int write_all(int descriptor, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written =
        write(descriptor, bytes, std::min<std::size_t>(count, SSIZE_MAX));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int close_file(int descriptor) { return close(descriptor) == 0 ? 0 : errno; }

bool truncate_file(const char* name, const FileIdentity& identity) {
  // Not blocking: the name may lead to a pipe by now.
  int descriptor = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor == -1) return false;
  struct stat status;
  bool truncated = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                   identity_of(status) == identity &&
                   ftruncate(descriptor, 0) == 0;
  close(descriptor);
  return truncated;
}

std::optional<FileIdentity> identity_of_name(const char* name) {
  struct stat status;
  if (stat(name, &status) != 0) return std::nullopt;
  return identity_of(status);
}

Result<std::string> resolve_links(const char* name) {
  std::string followed = name;
  // As many links as the system itself follows in one name.
  for (int link = 0; link < 40; ++link) {
    struct stat status;
    if (lstat(followed.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
      return {followed, 0};
    // The link's length may be 0 (as in /proc) or out of date: a target
    // that fills the room may have been cut short, and is read again.
    std::string target(static_cast<std::size_t>(status.st_size) + 64, '\0');
    for (;;) {
      ssize_t length = readlink(followed.c_str(), &target[0], target.size());
      if (length < 0) return {{}, errno};
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        break;
      }
      target.resize(2 * target.size());
    }
    // A relative target is relative to the link's own directory.
    std::size_t folder_end = followed.rfind('/');
    if (!target.empty() && target[0] != '/' && folder_end != std::string::npos)
      target.insert(0, followed, 0, folder_end + 1);
    followed = target;
  }
  return {{}, ELOOP};
}

bool is_relative_name(const char* name) { return name[0] != '/'; }

bool is_path_separator(char c) { return c == '/'; }

bool leads_to_device_or_pipe(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && !S_ISREG(status.st_mode) &&
         !S_ISDIR(status.st_mode);
}

Result<int> open_in_place(const char* name) {
  int descriptor = open(name, O_WRONLY | O_NOCTTY);
  if (descriptor != -1 || errno != ENXIO) return opened(descriptor);
  // A socket opens by no name; one that the process has open
  // (`/dev/stdout` on a socket, say) is written through a copy of its
  // descriptor, found by what the name leads to.
  struct stat status;
  if (stat(name, &status) == 0 && S_ISSOCK(status.st_mode)) {
    for (int open_one = 0; open_one < 1024; ++open_one) {
      struct stat other;
      if (fstat(open_one, &other) == 0 &&
          identity_of(other) == identity_of(status))
        return opened(dup(open_one));
    }
  }
  return {-1, ENXIO};
}

namespace {

// A directory opened only to name files in: no right to read it is needed.
#if defined(O_PATH)
constexpr int kDirectoryOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

Result<Directory> open_directory(const std::string& name) {
  if (name.empty()) return {{AT_FDCWD, name}, 0};
  int descriptor = open(name.c_str(), kDirectoryOpen);
  if (descriptor == -1) return {{}, errno};
  return {{descriptor, name}, 0};
}

void close_directory(const Directory& directory) {
  if (directory.descriptor >= 0) close(directory.descriptor);
}

Result<int> create_new_in(const Directory& directory, const char* name) {
  return opened(openat(directory.descriptor, name,
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

int replace_file_in(const Directory& directory, const char* from,
                    const char* to) {
  return renameat(directory.descriptor, from, directory.descriptor, to) == 0
             ? 0
             : errno;
}

int remove_file_in(const Directory& directory, const char* name) {
  return unlinkat(directory.descriptor, name, 0) == 0 ? 0 : errno;
}

std::optional<FileIdentity> identity_in(const Directory& directory,
                                        const char* name) {
  struct stat status;
  if (fstatat(directory.descriptor, name, &status, 0) != 0) return std::nullopt;
  return identity_of(status);
}

int place_error_in(const Directory& directory, const char* name) {
  struct stat status;
  if (fstatat(directory.descriptor, name, &status, 0) != 0)
    return errno == ENOENT ? 0 : errno;
  return S_ISDIR(status.st_mode) ? EISDIR : 0;
}

unsigned long current_pid() { return static_cast<unsigned long>(getpid()); }

const char* system_error_text(int error_number) {
  return std::strerror(error_number);
}

// The process

char** command_line_arguments(int&, char** argv) { return argv; }

int open_closed_standard_streams() {
  // One call finds the closed streams: poll marks them invalid. Each one
  // marked, or all when poll fails, is asked again on its own, since some
  // systems' poll marks devices that it can't watch the same way.
  struct pollfd streams[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  bool polled = poll(streams, 3, 0) >= 0;
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (polled && !(streams[descriptor].revents & POLLNVAL)) continue;
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    int null_device = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (null_device == -1) return errno;
    // open() takes the lowest free descriptor, which going up from 0 is the
    // closed one; anything else is moved there.
    if (null_device != descriptor) {
      int error_number =
          dup2(null_device, descriptor) == descriptor ? 0 : errno;
      close(null_device);
      if (error_number != 0) return error_number;
    }
  }
  return 0;
}

void write_standard_output_as_is() {
  // POSIX streams write every byte as it is.
}

void let_writes_fail_past_file_size_limit() {
  // Can't fail: the signal is a valid one that may be ignored.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

int flush_stream(std::FILE* stream) {
  if (std::fflush(stream) == 0 && !std::ferror(stream)) return 0;
  // A write that failed long ago may have left no number behind.
  return errno != 0 ? errno : EIO;
}

// Signals

namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// What the handler undoes. A name is published once its copy is whole and,
// for the output file, once its identity is; the handler only reads.
static_assert(std::atomic<const char*>::is_always_lock_free,
              "the handler reads the names without a lock");
std::atomic<const char*> output_to_empty{nullptr};
FileIdentity output_identity{};
struct NewFile {
  int directory;
  const char* name;
};
static_assert(std::atomic<const NewFile*>::is_always_lock_free,
              "the handler reads the new files without a lock");
std::atomic<const NewFile*> new_files[5] = {{nullptr}, {nullptr}, {nullptr},
                                            {nullptr}, {nullptr}};

sigset_t handled_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kHandledSignals) sigaddset(&set, signal);
  return set;
}

// While the run holds signals, one that comes waits here rather than
// in the system's mask: holding and letting go then cost no system call.
volatile std::sig_atomic_t holds = 0;
volatile std::sig_atomic_t waiting = 0;

/// Undoes the unfinished work, then ends the process by `signal`; while
/// signals are held, only notes it. Only calls that POSIX lists as
/// safe in a handler: no stdio, no allocation.
void on_signal(int signal) {
  if (holds > 0) {
    waiting = signal;
    return;
  }
  if (const char* output = output_to_empty.load())
    truncate_file(output, output_identity);
  for (std::atomic<const NewFile*>& new_file : new_files) {
    if (const NewFile* noted = new_file.load())
      unlinkat(noted->directory, noted->name, 0);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

/// A copy of `name` for the handler, which outlives the caller's string.
const char* copy_of(const char* name) {
  std::size_t size = std::strlen(name) + 1;
  char* copy = new char[size];
  std::memcpy(copy, name, size);
  return copy;
}

}  // namespace

void undo_unfinished_work_on_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  // One signal at a time: a second waits, and the first ends the
  // process. A call that one breaks while the run holds it goes on.
  action.sa_mask = handled_signal_set();
  action.sa_flags = SA_RESTART;
  // One call a signal: one that was ignored gets its old action back, and
  // what came of it meanwhile waited and is dropped.
  SignalsHeld held;
  for (int signal : kHandledSignals) {
    struct sigaction earlier;
    if (sigaction(signal, &action, &earlier) == 0 &&
        earlier.sa_handler == SIG_IGN) {
      sigaction(signal, &earlier, nullptr);
      if (waiting == signal) waiting = 0;
    }
  }
}

SignalsHeld::SignalsHeld() { holds = holds + 1; }

SignalsHeld::~SignalsHeld() {
  holds = holds - 1;
  if (holds == 0 && waiting != 0) on_signal(waiting);
}

void note_output_file_for_signals(const char* name, int,
                                  const FileIdentity& identity) {
  SignalsHeld held;
  forget_output_file_for_signals();
  output_identity = identity;
  output_to_empty.store(copy_of(name));
}

void forget_output_file_for_signals() {
  SignalsHeld held;
  delete[] output_to_empty.exchange(nullptr);
}

void note_new_file_for_signals(const Directory& directory, const char* name,
                               int) {
  SignalsHeld held;
  for (std::atomic<const NewFile*>& new_file : new_files) {
    if (new_file.load() == nullptr) {
      std::unique_ptr<const char[]> copy(copy_of(name));
      new_file.store(new NewFile{directory.descriptor, copy.release()});
      return;
    }
  }
}

void forget_new_file_for_signals(const Directory& directory, const char* name) {
  SignalsHeld held;
  for (std::atomic<const NewFile*>& new_file : new_files) {
    const NewFile* noted = new_file.load();
    if (noted != nullptr && noted->directory == directory.descriptor &&
        std::strcmp(noted->name, name) == 0) {
      new_file.store(nullptr);
      delete[] noted->name;
      delete noted;
    }
  }
}

// The RAM image's memory

namespace {

#if defined(__linux__)
// Linux takes a stack's mapping as one that no large page backs: a block
// on small pages in one call.
constexpr int kSmallPages = MAP_STACK;
#else
constexpr int kSmallPages = 0;
#endif

/// A block of `size` bytes aligned to its size, or nullptr.
unsigned char* obtain_aligned_memory(std::size_t size) {
  // Twice the size holds a block aligned to it; the rest is given back.
  std::size_t span = 2 * size;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t aligned = (start + size - 1) & ~std::uintptr_t{size - 1};
  if (aligned > start) munmap(mapped, aligned - start);
  if (start + span > aligned + size)
    munmap(reinterpret_cast<void*>(aligned + size),
           start + span - aligned - size);
  return reinterpret_cast<unsigned char*>(aligned);
}

}  // namespace

unsigned char* obtain_image_memory(std::size_t size) {
  // Untouched, the mapping takes no memory, and it reads as zeros.
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | kSmallPages, -1, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<unsigned char*>(mapped);
}

void release_image_memory(unsigned char* block, std::size_t size) {
  munmap(block, size);
}

unsigned char* choose_image_pages(unsigned char* block, std::size_t size,
                                  bool large) {
#if defined(__linux__)
  if (!large) return block;
  // One large page backs only a block aligned to it; Linux aligns a large
  // mapping of its own accord, and one that it didn't is moved.
  if (reinterpret_cast<std::uintptr_t>(block) % size != 0) {
    unsigned char* aligned = obtain_aligned_memory(size);
    if (aligned == nullptr) return block;
    munmap(block, size);
    block = aligned;
  }
  // Only a hint: without it the block works the same, on small pages.
  madvise(block, size, MADV_HUGEPAGE);
#else
  // Other systems choose their pages themselves.
  static_cast<void>(size);
  static_cast<void>(large);
#endif
  return block;
}
