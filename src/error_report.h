#ifndef NIMBREL_ERROR_REPORT_H
#define NIMBREL_ERROR_REPORT_H

#include <cstdio>

/// Writes `message`, ": ", the system's text for `error_number` and a
/// newline to `stream`. Take `error_number` from errno right after the call
/// that failed, before anything else can change it.
void report_error(std::FILE* stream, const char* message, int error_number);

#endif
