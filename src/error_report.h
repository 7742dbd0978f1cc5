#ifndef NIMBREL_ERROR_REPORT_H
#define NIMBREL_ERROR_REPORT_H

// Every write to the standard error goes through the reports below. When
// the standard output isn't a terminal, each report flushes it first, and
// each goes out as it is written, so that a log holding both streams shows
// them in the order they were written; on a terminal, where each line of
// the output shows as it ends, the output waits as before.

#include <cstdio>
#include <string_view>

/// Writes `text` to `err`.
void report_text(std::FILE* err, const char* text);

/// Writes `name` to `err` byte for byte, as a message shows a file's name.
void report_name(std::FILE* err, std::string_view name);

/// Writes `format`, with the values after it put in as by fprintf, to
/// `err`.
void report_format(std::FILE* err, const char* format, ...);

/// Writes `message`, ": ", the system's text for `error_number` and a
/// newline to `err`: the error number that the call that failed
/// returned.
void report_error(std::FILE* err, const char* message, int error_number);

/// Writes `name` to `stream` byte for byte, whatever its length and
/// whatever bytes it holds, as a message shows a file's name.
inline void print_name(std::string_view name, std::FILE* stream) {
  std::fwrite(name.data(), 1, name.size(), stream);
}

#endif
