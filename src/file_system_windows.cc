#include "file_system.h"

#include <io.h>
#include <windows.h>

std::optional<OpenFileFacts> open_file_facts(std::FILE* file) {
  // One call gives the length, the kind and the identity: _fstat64 leaves
  // st_ino at 0 for every file, so it can't tell files apart.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandle(handle, &information))
    return std::nullopt;
  return OpenFileFacts{
      (std::uint64_t{information.nFileSizeHigh} << 32) |
          information.nFileSizeLow,
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
      {information.dwVolumeSerialNumber,
       (std::uint64_t{information.nFileIndexHigh} << 32) |
           information.nFileIndexLow}};
}
