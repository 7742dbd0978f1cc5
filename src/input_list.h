#ifndef NIMBREL_INPUT_LIST_H
#define NIMBREL_INPUT_LIST_H

#include <cstdio>

#include "directive_queue.h"

/// Writes on `out` the name by which a run would open each data file of
/// `directives`, found in `data_folder` (nullptr for the working directory):
/// in directive order, each name once, at its first place, ended by a line
/// feed. Opens no data file. A name that can't stand on a line of its own
/// (empty, or holding a line feed or carriage return) writes nothing on
/// `out`: it is reported on `err`, and the result is false.
bool list_inputs(DirectiveQueue& directives, const char* data_folder,
                 std::FILE* out, std::FILE* err);

#endif
