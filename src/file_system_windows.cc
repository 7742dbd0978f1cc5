#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "file_system.h"

std::optional<OpenFileFacts> open_file_facts(std::FILE* file) {
  // One call gives the length, the kind and the identity: _fstat64 leaves
  // st_ino at 0 for every file, so it can't tell files apart.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    // A console, a pipe or a device: no length, and an identity that no
    // other open file shares.
    return OpenFileFacts{
        0,
        false,
        {~std::uint64_t{0}, reinterpret_cast<std::uintptr_t>(handle)}};
  }
  if (!GetFileInformationByHandle(handle, &information)) {
    errno = EIO;
    return std::nullopt;
  }
  return OpenFileFacts{
      (std::uint64_t{information.nFileSizeHigh} << 32) |
          information.nFileSizeLow,
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0,
      {information.dwVolumeSerialNumber,
       (std::uint64_t{information.nFileIndexHigh} << 32) |
           information.nFileIndexLow}};
}

bool cut_to_empty(const char* name, const FileIdentity& identity) {
  int descriptor = _open(name, _O_WRONLY | _O_BINARY);
  if (descriptor == -1) return false;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  BY_HANDLE_FILE_INFORMATION information;
  bool same = handle != INVALID_HANDLE_VALUE &&
              GetFileType(handle) == FILE_TYPE_DISK &&
              GetFileInformationByHandle(handle, &information) &&
              FileIdentity{information.dwVolumeSerialNumber,
                           (std::uint64_t{information.nFileIndexHigh} << 32) |
                               information.nFileIndexLow} == identity;
  bool cut = same && _chsize_s(descriptor, 0) == 0;
  _close(descriptor);
  return cut;
}

void let_writes_fail_past_file_size_limit() {
  // Windows has no file-size limit that ends a process.
}

bool open_closed_standard_streams() {
  // A Windows program's files get descriptors of their own, above the
  // standard streams' whether those are open or not.
  return true;
}

std::FILE* create_new_file(const char* name) {
  int descriptor = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
  if (descriptor == -1) return nullptr;
  std::FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr) {
    int error_number = errno;
    _close(descriptor);
    _unlink(name);
    errno = error_number;
  }
  return file;
}

bool replace_file(const char* from, const char* to) {
  // The C library's rename won't replace a file that exists there.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    default:
      errno = EIO;
  }
  return false;
}

unsigned long process_number() { return GetCurrentProcessId(); }
