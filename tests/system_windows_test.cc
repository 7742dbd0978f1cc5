// The Windows system layer, through its own interface, where its calls
// fail: the files it notes for signals and the new files it makes.
// GoogleTest isn't built for Windows here (tests/CMakeLists.txt), so each
// case is a function that says what went wrong, and the program's status
// tells whether any did.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "system.h"

namespace {

// While set, every array that the program allocates fails.
bool allocations_fail = false;

/// The handle that the next new handle takes: the system gives a freed
/// handle's place to the next one.
HANDLE next_handle() {
  HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(probe);
  return probe;
}

/// A descriptor that is not open.
int closed_descriptor() {
  int descriptor = _open("NUL", _O_RDONLY);
  _close(descriptor);
  return descriptor;
}

std::string a_name_whose_copy_fails_is_not_noted() {
  const Directory here;
  int descriptor = create_new_in(here, "noted.tmp").value;
  if (descriptor == -1) return "can't create noted.tmp";
  allocations_fail = true;
  bool thrown = false;
  try {
    note_new_file_for_signals(here, "noted.tmp", descriptor);
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  allocations_fail = false;
  // An entry with a handle and no name would be compared here.
  forget_new_file_for_signals(here, "another.tmp");
  forget_new_file_for_signals(here, "noted.tmp");
  _close(descriptor);
  DeleteFileA("noted.tmp");
  if (!thrown) return "the failed allocation was not reported";
  return "";
}

std::string a_descriptor_that_is_not_open_is_not_noted() {
  // Its handle's value is that of this process's own handle, which would
  // be duplicated in its place.
  int descriptor = closed_descriptor();
  HANDLE before = next_handle();
  note_output_file_for_signals("out.bin", descriptor, {0, 0});
  HANDLE output_noted = next_handle();
  forget_output_file_for_signals();
  const Directory here;
  note_new_file_for_signals(here, "new.tmp", descriptor);
  HANDLE new_noted = next_handle();
  forget_new_file_for_signals(here, "new.tmp");
  if (output_noted != before) return "a handle was noted for the output file";
  if (new_noted != before) return "a handle was noted for the new file";
  return "";
}

std::string a_new_file_without_a_descriptor_is_removed() {
  // The C library's table of descriptors is filled, so that the new file's
  // handle gets none.
  std::vector<int> taken;
  for (;;) {
    int descriptor = _open("NUL", _O_RDONLY);
    if (descriptor == -1) break;
    taken.push_back(descriptor);
    if (taken.size() > 100000) break;
  }
  int table_errno = errno;
  Result<int> made = create_new_in(Directory(), "orphan.tmp");
  for (int descriptor : taken) _close(descriptor);
  // The C library says EMFILE or ENFILE for a full table.
  if (table_errno != EMFILE && table_errno != ENFILE)
    return "the table of descriptors didn't fill";
  if (made.value != -1) {
    _close(made.value);
    DeleteFileA("orphan.tmp");
    return "a descriptor was had all the same";
  }
  if (made.error != table_errno) return "the error is not the full table's";
  if (GetFileAttributesA("orphan.tmp") != INVALID_FILE_ATTRIBUTES) {
    DeleteFileA("orphan.tmp");
    return "the new file was left behind";
  }
  return "";
}

std::string only_names_without_a_root_or_a_drive_are_relative() {
  const struct {
    const char* name;
    bool relative;
  } names[] = {
      {"a.bin", true},
      {"sub\\a.bin", true},
      {"sub/a.bin", true},
      {"..\\a.bin", true},
      {"\\a.bin", false},
      {"/a.bin", false},
      {"\\\\server\\share\\a.bin", false},
      {"C:\\a.bin", false},
      {"C:a.bin", false},
      {"z:/a.bin", false},
      // A drive is a letter, A to Z in either case, before the colon: the
      // bytes beside each end of the two runs of letters are none.
      {"A:a.bin", false},
      {"Z:a.bin", false},
      {"a:a.bin", false},
      {"@:a.bin", true},
      {"[:a.bin", true},
      {"`:a.bin", true},
      {"{:a.bin", true},
      {"1:a.bin", true},
      {":a.bin", true},
  };
  for (const auto& name : names)
    if (is_relative_name(name.name) != name.relative)
      return std::string(name.name) + (name.relative
                                           ? " was taken as not relative"
                                           : " was taken as relative");
  return "";
}

std::string a_code_without_an_errno_number_keeps_its_own_text() {
  // "<" can't stand in a name: ERROR_INVALID_NAME, which errno has no
  // number for, is carried in the error number itself.
  int error_number = replace_file_in(Directory(), "a<b.tmp", "c.tmp");
  if (error_number >= 0) return "the error number is errno's or none";
  char expected[512];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      ERROR_INVALID_NAME, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected,
      sizeof expected, nullptr);
  std::string text(expected, length);
  while (!text.empty() && std::strchr("\r\n.", text.back()) != nullptr)
    text.pop_back();
  if (text.empty()) return "the system has no text for ERROR_INVALID_NAME";
  if (system_error_text(error_number) != text)
    return std::string("the text is \"") + system_error_text(error_number) +
           "\", not \"" + text + "\"";
  return "";
}

}  // namespace

void* operator new[](std::size_t size) {
  if (allocations_fail) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

int main() {
  struct Case {
    const char* what;
    std::string (*run)();
  };
  const Case cases[] = {
      {"a name whose copy fails is not noted", a_name_whose_copy_fails_is_not_noted},
      {"a descriptor that is not open is not noted",
       a_descriptor_that_is_not_open_is_not_noted},
      {"a new file without a descriptor is removed",
       a_new_file_without_a_descriptor_is_removed},
      {"only names without a root or a drive are relative",
       only_names_without_a_root_or_a_drive_are_relative},
      {"a code without an errno number keeps its own text",
       a_code_without_an_errno_number_keeps_its_own_text},
  };
  int failed = 0;
  for (const Case& c : cases) {
    std::printf("%s: ", c.what);
    std::fflush(stdout);
    std::string failure = c.run();
    std::printf("%s\n", failure.empty() ? "ok" : failure.c_str());
    std::fflush(stdout);
    if (!failure.empty()) ++failed;
  }
  // A case that faults ends the process before this line, which the test
  // looks for.
  if (failed == 0) std::printf("all cases passed\n");
  return failed == 0 ? 0 : 1;
}
