#include "output_file.h"

#include <cstdio>

#include "error_report.h"

int OutputFile::create() {
  Result<int> created = files_.create_or_empty(name_.c_str());
  if (created.error != 0) return created.error;
  descriptor_ = created.value;
  // Without the output file's identity, a data file that is the output
  // file would load as empty.
  Result<FileFacts> facts = file_facts(descriptor_);
  if (facts.error != 0) return facts.error;
  identity_ = facts.value.identity;
  note_output_file_for_signals(name_.c_str(), descriptor_, identity_);
  return 0;
}

OutputFile::~OutputFile() {
  if (descriptor_ != -1) files_.close_file(descriptor_);
}

bool OutputFile::write_whole_or_empty(const RamImage::Section& section,
                                      std::FILE* err) {
  int error_number =
      files_.write_all(descriptor_, section.bytes, section.length);
  int closed = files_.close_file(descriptor_);
  if (error_number == 0) error_number = closed;
  descriptor_ = -1;
  if (error_number == 0) return true;
  report_error(err, "Can't write output file!\n", error_number);
  // Part of a section would pass for the whole. The file is closed by now,
  // so nothing can follow the truncation: it is truncated by its name, once the
  // name is shown to still lead to it. The run has failed whether or not the
  // truncation works.
  files_.truncate_file(name_.c_str(), identity_);
  return false;
}
