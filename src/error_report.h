#ifndef NIMBREL_ERROR_REPORT_H
#define NIMBREL_ERROR_REPORT_H

#include <cstdio>
#include <string_view>

/// Writes `message`, ": ", the system's text for `error_number` and a
/// newline to `stream`: the error number that the call that failed
/// returned.
void report_error(std::FILE* stream, const char* message, int error_number);

/// Writes `name` to `stream` byte for byte, whatever its length and
/// whatever bytes it holds, as a message shows a file's name.
inline void print_name(std::string_view name, std::FILE* stream) {
  std::fwrite(name.data(), 1, name.size(), stream);
}

#endif
