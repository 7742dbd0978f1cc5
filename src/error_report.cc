#include "error_report.h"

#include <cstdarg>

#include "system.h"

namespace {

/// What every report does before it writes.
void before_report() {
  // Asked once a run: what the standard output is doesn't change.
  static const bool flush_output = !standard_output_is_terminal();
  if (flush_output) std::fflush(stdout);
}

/// What every report does once it has written: the report goes out at once
/// where the C library holds the standard error back, as Windows' does on
/// a pipe.
void after_report(std::FILE* err) { std::fflush(err); }

}  // namespace

void report_text(std::FILE* err, const char* text) {
  before_report();
  std::fputs(text, err);
  after_report(err);
}

void report_name(std::FILE* err, std::string_view name) {
  before_report();
  print_name(name, err);
  after_report(err);
}

void report_format(std::FILE* err, const char* format, ...) {
  before_report();
  std::va_list values;
  va_start(values, format);
  std::vfprintf(err, format, values);
  va_end(values);
  after_report(err);
}

void report_error(std::FILE* err, const char* message, int error_number) {
  before_report();
  std::fprintf(err, "%s: %s\n", message, system_error_text(error_number));
  after_report(err);
}
