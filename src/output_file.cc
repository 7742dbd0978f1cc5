#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "error_report.h"

std::optional<OutputFile> OutputFile::create(const char* name,
                                             WrittenFiles& files) {
  int descriptor = files.create_or_empty(name);
  if (descriptor == -1) return std::nullopt;
  // Without the output file's identity, a data file that is the output
  // file would load as empty.
  std::optional<FileFacts> facts = file_facts(descriptor);
  if (!facts) {
    int error_number = errno;
    files.close_file(descriptor);
    errno = error_number;
    return std::nullopt;
  }
  note_output_file_for_interruptions(name, descriptor, facts->identity);
  return OutputFile(name, files, descriptor, facts->identity);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)),
      files_(other.files_),
      descriptor_(other.descriptor_),
      identity_(other.identity_) {
  other.descriptor_ = -1;
}

OutputFile::~OutputFile() {
  if (descriptor_ != -1) files_->close_file(descriptor_);
}

bool OutputFile::write_whole_or_empty(const RamImage::Section& section,
                                      std::FILE* err) {
  int error_number = 0;
  if (!files_->write_all(descriptor_, section.bytes, section.length))
    error_number = errno;
  if (!files_->close_file(descriptor_) && error_number == 0) error_number = errno;
  descriptor_ = -1;
  if (error_number == 0) return true;
  report_error(err, "Can't write output file!\n", error_number);
  // Part of a section would pass for the whole. The file is closed by now,
  // so nothing can follow the cut: it is cut by its name, once the name is
  // shown to still lead to it. The run has failed whether or not the cut
  // works.
  files_->cut_to_empty(name_.c_str(), identity_);
  return false;
}
