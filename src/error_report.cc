#include "error_report.h"

#include <cstring>

void report_error(std::FILE* stream, const char* message, int error_number) {
  std::fprintf(stream, "%s: %s\n", message, std::strerror(error_number));
}
