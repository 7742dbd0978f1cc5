#include "disk_files.h"

Result<int> DiskWrittenFiles::create_or_empty(const char* name) {
  return ::create_or_empty(name);
}

Result<int> DiskWrittenFiles::create_new_in(const Directory& directory,
                                            const char* name) {
  return ::create_new_in(directory, name);
}

Result<int> DiskWrittenFiles::open_in_place(const char* name) {
  return ::open_in_place(name);
}

int DiskWrittenFiles::write_all(int descriptor, const unsigned char* bytes,
                                std::size_t count) {
  return ::write_all(descriptor, bytes, count);
}

int DiskWrittenFiles::close_file(int descriptor) {
  return ::close_file(descriptor);
}

int DiskWrittenFiles::replace_file_in(const Directory& directory,
                                      const char* from, const char* to) {
  return ::replace_file_in(directory, from, to);
}

bool DiskWrittenFiles::truncate_file(const char* name,
                                     const FileIdentity& identity) {
  return ::truncate_file(name, identity);
}
