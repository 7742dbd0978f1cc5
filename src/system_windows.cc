// The system layer on Windows, through its C library's descriptors and the
// system's own calls where the C library has no equivalent.
//
// Names are bytes to the tool, UTF-8 where they come from the command
// line. Each is given to the system's wide calls: read as UTF-8 where it is
// valid UTF-8, and otherwise in the ANSI code page, as the calls that take
// bytes would read it.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "system.h"

namespace {

/// `name` as the system's wide calls take it.
std::wstring wide_name(const char* name) {
  auto length = static_cast<int>(std::strlen(name));
  UINT code_page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int count = MultiByteToWideChar(code_page, flags, name, length, nullptr, 0);
  if (count == 0 && length != 0) {
    code_page = CP_ACP;
    flags = 0;
    count = MultiByteToWideChar(code_page, flags, name, length, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(code_page, flags, name, length, wide.data(), count);
  return wide;
}

/// `text` in UTF-8.
std::string utf8_text(const wchar_t* text) {
  auto length = static_cast<int>(std::wcslen(text));
  int count = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0,
                                  nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), count, nullptr,
                      nullptr);
  return bytes;
}

// A code of the system's own that errno has no number for is carried as
// this base plus the code, below every errno number and never 0: the
// system's codes are below 2^31.
constexpr int kSystemCodeBase = INT_MIN;

/// The error number of the failed call whose code GetLastError holds.
int system_error() {
  DWORD code = GetLastError();
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    default:
      return kSystemCodeBase + static_cast<int>(code & 0x7FFFFFFF);
  }
}

/// What a C library call that gave `descriptor` returns.
Result<int> opened(int descriptor) {
  if (descriptor == -1) return {-1, errno};
  return {descriptor, 0};
}

HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

/// The facts of the disk file behind `handle`.
Result<FileFacts> disk_file_facts(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information))
    return {{}, system_error()};
  return {{(std::uint64_t{information.nFileSizeHigh} << 32) |
               information.nFileSizeLow,
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0,
           {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) |
                information.nFileIndexLow}},
          0};
}

}  // namespace

Result<int> open_for_reading(const char* name) {
  return opened(_wopen(wide_name(name).c_str(), _O_RDONLY | _O_BINARY));
}

Result<int> open_data_file(const char* name, std::optional<FileFacts>& facts) {
  // Windows opens a pipe or a device at once, or not at all.
  Result<int> descriptor = open_for_reading(name);
  if (descriptor.error != 0) return descriptor;
  Result<FileFacts> known = file_facts(descriptor.value);
  facts = known.error == 0 ? std::optional<FileFacts>(known.value)
                           : std::nullopt;
  return descriptor;
}

Result<int> create_or_empty(const char* name) {
  return opened(_wopen(wide_name(name).c_str(),
                       _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                       _S_IREAD | _S_IWRITE));
}

namespace {

/// `name` in `directory`, as the system's wide calls take it. Windows has
/// no calls relative to a directory: the two names are joined.
std::wstring wide_name_in(const Directory& directory, const char* name) {
  return wide_name((directory.name + name).c_str());
}

}  // namespace

Result<Directory> open_directory(const std::string& name) {
  if (!name.empty()) {
    DWORD attributes = GetFileAttributesW(wide_name(name.c_str()).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {{}, system_error()};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {{}, ENOTDIR};
  }
  return {{-1, name}, 0};
}

void close_directory(const Directory&) {}

Result<int> create_new_in(const Directory& directory, const char* name) {
  // With the right to delete it, and shared for deleting, so that a
  // signal can remove it while it is open.
  HANDLE handle = CreateFileW(
      wide_name_in(directory, name).c_str(), GENERIC_WRITE | DELETE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {-1, system_error()};
  Result<int> descriptor = opened(_open_osfhandle(
      reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY));
  if (descriptor.error != 0) {
    // No descriptor to be had (the C library's table is full): the new
    // file goes with its handle, as no one else has it.
    FILE_DISPOSITION_INFO removed{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &removed,
                               sizeof removed);
    CloseHandle(handle);
  }
  return descriptor;
}

Result<FileFacts> file_facts(int descriptor) {
  // One call gives the length, the kind and the identity: _fstat64 leaves
  // st_ino at 0 for every file, so it can't tell files apart.
  HANDLE handle = handle_of(descriptor);
  if (handle == INVALID_HANDLE_VALUE) return {{}, EBADF};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    // A console, a pipe or a device: no length, and an identity that no
    // other open file shares.
    return {{0, false,
             {~std::uint64_t{0}, reinterpret_cast<std::uintptr_t>(handle)}},
            0};
  }
  return disk_file_facts(handle);
}

Result<std::size_t> read_some(int descriptor, unsigned char* destination,
                              std::size_t capacity) {
  int count = _read(descriptor, destination,
                    static_cast<unsigned>(std::min<std::size_t>(capacity, INT_MAX)));
  if (count < 0) return {0, errno};
  return {static_cast<std::size_t>(count), 0};
}

int write_all(int descriptor, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    int written = _write(descriptor, bytes,
                         static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
    if (written < 0) return errno;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int close_file(int descriptor) { return _close(descriptor) == 0 ? 0 : errno; }

bool truncate_file(const char* name, const FileIdentity& identity) {
  int descriptor = _wopen(wide_name(name).c_str(), _O_WRONLY | _O_BINARY);
  if (descriptor == -1) return false;
  Result<FileFacts> facts = file_facts(descriptor);
  bool truncated = facts.error == 0 && facts.value.is_regular_file &&
                   GetFileType(handle_of(descriptor)) == FILE_TYPE_DISK &&
                   facts.value.identity == identity &&
                   _chsize_s(descriptor, 0) == 0;
  _close(descriptor);
  return truncated;
}

int replace_file_in(const Directory& directory, const char* from,
                    const char* to) {
  // The C library's rename won't replace a file that exists there.
  if (MoveFileExW(wide_name_in(directory, from).c_str(),
                  wide_name_in(directory, to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return 0;
  return system_error();
}

int remove_file_in(const Directory& directory, const char* name) {
  if (DeleteFileW(wide_name_in(directory, name).c_str())) return 0;
  return system_error();
}

int place_error_in(const Directory& directory, const char* name) {
  DWORD attributes = GetFileAttributesW(wide_name_in(directory, name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    int error_number = system_error();
    return error_number == ENOENT ? 0 : error_number;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : 0;
}

namespace {

/// Opens `name` to ask what it is, without reading or writing it.
HANDLE open_to_ask(const char* name) {
  return CreateFileW(wide_name(name).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::optional<FileIdentity> identity_in(const Directory& directory,
                                        const char* name) {
  return identity_of_name((directory.name + name).c_str());
}

std::optional<FileIdentity> identity_of_name(const char* name) {
  HANDLE handle = open_to_ask(name);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // A device or a pipe has an identity that no other file shares.
  Result<FileFacts> facts{{}, EBADF};
  if (GetFileType(handle) == FILE_TYPE_DISK) facts = disk_file_facts(handle);
  CloseHandle(handle);
  if (facts.error != 0) return std::nullopt;
  return facts.value.identity;
}

Result<std::string> resolve_links(const char* name) {
  // Replacing a file through a symbolic link would need the link's target
  // read from its reparse point; Windows' links are rare, and one is
  // replaced by the file itself.
  return {name, 0};
}

bool is_relative_name(const char* name) {
  // "\\server\share", "\\?\" and "\x" (the working drive's root) begin
  // with a separator; "C:x", relative to drive C's own working directory, is
  // no more relative to another directory than "C:\x" is.
  if (name[0] == '/' || name[0] == '\\') return false;
  bool drive = ((name[0] >= 'A' && name[0] <= 'Z') ||
                (name[0] >= 'a' && name[0] <= 'z')) &&
               name[1] == ':';
  return !drive;
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

bool leads_to_device_or_pipe(const char* name) {
  HANDLE handle = open_to_ask(name);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

Result<int> open_in_place(const char* name) {
  return opened(_wopen(wide_name(name).c_str(), _O_WRONLY | _O_BINARY));
}

unsigned long current_pid() { return GetCurrentProcessId(); }

const char* system_error_text(int error_number) {
  if (error_number >= 0) return std::strerror(error_number);
  auto code = static_cast<DWORD>(error_number - kSystemCodeBase);
  static char text[512];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text,
      nullptr);
  // The system's messages end in a full stop and a line end.
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == '.'))
    --length;
  if (length == 0)
    std::snprintf(text, sizeof text, "Windows error %lu", code);
  else
    text[length] = '\0';
  return text;
}

namespace {

/// What the C library's start gives wmain: the wide command line cut into
/// arguments by the same rules as the narrow one.
struct StartInformation {
  int new_mode;
};
extern "C" int __wgetmainargs(int* count, wchar_t*** arguments,
                              wchar_t*** environment, int expand_wildcards,
                              StartInformation* start);

}  // namespace

char** command_line_arguments(int& argc, char** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  // No wildcards are expanded, as the narrow arguments' start didn't.
  StartInformation start{0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &start) < 0 ||
      wide == nullptr)
    return argv;
  // Kept for the whole run.
  static std::vector<std::string> texts;
  static std::vector<char*> arguments;
  for (int i = 0; i < count; ++i) texts.push_back(utf8_text(wide[i]));
  for (std::string& text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);
  argc = count;
  return arguments.data();
}

int open_closed_standard_streams() {
  // A Windows program's files get descriptors of their own, above the
  // standard streams' whether those are open or not.
  return 0;
}

void write_standard_output_as_is() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

void let_writes_fail_past_file_size_limit() {
  // Windows has no file-size limit that ends a process.
}

bool standard_output_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

int flush_stream(std::FILE* stream) {
  if (std::fflush(stream) == 0 && !std::ferror(stream)) return 0;
  // A write that failed long ago may have left no number behind.
  return errno != 0 ? errno : EIO;
}

// Signals
//
// The console runs its handler on a thread of its own, while the tool's
// thread goes on. The handler takes the lock that SignalsHeld holds,
// stops the tool's thread where it is, so that nothing it writes follows
// the undoing, and works on handles duplicated when the files were noted:
// a name would have to be looked up, which may take the heap's lock that
// the stopped thread holds.

namespace {

CRITICAL_SECTION& signals_lock() {
  static struct Lock {
    Lock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
  } lock;
  return lock.section;
}

HANDLE tool_thread = nullptr;
HANDLE output_to_empty = nullptr;
struct NewFile {
  char* name;
  HANDLE handle;
};
NewFile new_files[5] = {};

/// A handle of the process's own on the file open as `descriptor`, or
/// nullptr.
HANDLE duplicate_of(int descriptor) {
  // A descriptor that isn't open has INVALID_HANDLE_VALUE, which is also
  // the value of GetCurrentProcess()'s handle of this process.
  HANDLE handle = handle_of(descriptor);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle,
                       GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return duplicate;
}

BOOL WINAPI on_signal(DWORD) {
  EnterCriticalSection(&signals_lock());
  SuspendThread(tool_thread);
  // The thread has stopped once its context can be read.
  CONTEXT context;
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(tool_thread, &context);
  if (output_to_empty != nullptr) {
    LARGE_INTEGER start{};
    if (SetFilePointerEx(output_to_empty, start, nullptr, FILE_BEGIN))
      SetEndOfFile(output_to_empty);
  }
  for (NewFile& new_file : new_files) {
    if (new_file.handle == nullptr) continue;
    // Removed once the last handle on it closes, as the process ends.
    FILE_DISPOSITION_INFO removed{TRUE};
    SetFileInformationByHandle(new_file.handle, FileDispositionInfo, &removed,
                               sizeof removed);
  }
  // As the console's own handler ends a process.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void undo_unfinished_work_on_signals() {
  signals_lock();
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                       GetCurrentProcess(), &tool_thread, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return;
  SetConsoleCtrlHandler(on_signal, TRUE);
}

SignalsHeld::SignalsHeld() { EnterCriticalSection(&signals_lock()); }

SignalsHeld::~SignalsHeld() { LeaveCriticalSection(&signals_lock()); }

void note_output_file_for_signals(const char*, int descriptor,
                                  const FileIdentity&) {
  SignalsHeld held;
  forget_output_file_for_signals();
  output_to_empty = duplicate_of(descriptor);
}

void forget_output_file_for_signals() {
  SignalsHeld held;
  if (output_to_empty != nullptr) CloseHandle(output_to_empty);
  output_to_empty = nullptr;
}

void note_new_file_for_signals(const Directory& directory, const char* name,
                               int descriptor) {
  SignalsHeld held;
  for (NewFile& new_file : new_files) {
    if (new_file.handle != nullptr) continue;
    // The name first: an allocation that fails leaves the slot empty, not
    // a handle without a name.
    std::string path = directory.name + name;
    char* copy = new char[path.size() + 1];
    std::strcpy(copy, path.c_str());
    HANDLE handle = duplicate_of(descriptor);
    if (handle == nullptr) {
      delete[] copy;
      return;
    }
    new_file = {copy, handle};
    return;
  }
}

void forget_new_file_for_signals(const Directory& directory, const char* name) {
  SignalsHeld held;
  std::string path = directory.name + name;
  for (NewFile& new_file : new_files) {
    if (new_file.handle == nullptr ||
        std::strcmp(new_file.name, path.c_str()) != 0)
      continue;
    CloseHandle(new_file.handle);
    delete[] new_file.name;
    new_file = {nullptr, nullptr};
  }
}

// The auto file

// Windows refuses to shorten a file that is mapped, so the auto file is read,
// never mapped.
std::unique_ptr<TextSource> open_auto_text(int descriptor) {
  return std::make_unique<ReadAutoText>(descriptor);
}

// The RAM image's memory

unsigned char* obtain_image_memory(std::size_t size) {
  // Committed pages read as zeros and take memory only once touched.
  return static_cast<unsigned char*>(
      VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void release_image_memory(unsigned char* block, std::size_t) {
  VirtualFree(block, 0, MEM_RELEASE);
}

unsigned char* choose_image_pages(unsigned char* block, std::size_t, bool) {
  // Large pages on Windows need a privilege that a user's program doesn't
  // have, and can't be asked for after the block is obtained.
  return block;
}
