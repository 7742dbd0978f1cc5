/*
 * Puts a failed call's message and the system's reason on one line.
 */
#include "error_report.h"

#include "system.h"

void report_error(std::FILE* stream, const char* message, int error_number) {
  std::fprintf(stream, "%s: %s\n", message, system_error_text(error_number));
}
