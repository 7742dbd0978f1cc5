#include "side_files.h"

#include "error_report.h"

SideFiles::SideFiles(const CommandLine& line, WrittenFiles& files,
                     std::FILE* err)
    : err_(err),
      dependency_file_name_(line.dependency_file),
      map_file_name_(line.map_file),
      hex_file_name_(line.hex_file) {
  if (line.dependency_file != nullptr)
    dependency_file_.emplace(line.dependency_file, line.auto_file,
                             line.output_file, files);
  if (line.map_file != nullptr)
    map_file_.emplace(line.map_file, line.auto_file, line.output_file, files);
  if (line.hex_file != nullptr)
    hex_file_.emplace(line.hex_file, line.hex_base.value_or(0), files);
}

bool SideFiles::dependency_file_failed(int error_number) const {
  report_error(err_, "Can't write dependency file!\n", error_number);
  return false;
}

bool SideFiles::map_file_failed(int error_number) const {
  report_error(err_, "Can't write map file!\n", error_number);
  return false;
}

bool SideFiles::hex_file_failed(int error_number) const {
  report_error(err_, "Can't write hex file!\n", error_number);
  return false;
}

template <typename Step>
bool SideFiles::each(Step step) {
  if (dependency_file_) {
    if (int error_number = step(*dependency_file_))
      return dependency_file_failed(error_number);
  }
  if (map_file_) {
    if (int error_number = step(*map_file_)) return map_file_failed(error_number);
  }
  if (hex_file_) {
    if (int error_number = step(*hex_file_)) return hex_file_failed(error_number);
  }
  return true;
}

void SideFiles::add_auto_file(int descriptor) {
  if (!any()) return;
  // An auto file whose identity can't be told is one no side file can be
  // shown to replace.
  Result<FileFacts> facts = file_facts(descriptor);
  if (facts.error == 0) run_files_.insert(facts.value.identity);
}

bool SideFiles::create() {
  return each([](auto& file) { return file.create(); });
}

void SideFiles::add_data_file(const char* name, const FileIdentity& identity) {
  if (dependency_file_) dependency_file_->add_data_file(name);
  if (any()) run_files_.insert(identity);
}

bool SideFiles::check_places(const FileIdentity& output_file) {
  run_files_.insert(output_file);
  if (dependency_file_ &&
      would_replace_a_file_of_the_run(dependency_file_name_, run_files_)) {
    report_text(err_, "Dependency file would replace a file of the run!\n");
    return false;
  }
  if (map_file_ &&
      (would_replace_a_file_of_the_run(map_file_name_, run_files_) ||
       (dependency_file_ && dependency_file_->shares_place_with(map_file_name_)))) {
    report_text(err_, "Map file would replace a file of the run!\n");
    return false;
  }
  if (hex_file_ &&
      (would_replace_a_file_of_the_run(hex_file_name_, run_files_) ||
       (dependency_file_ && dependency_file_->shares_place_with(hex_file_name_)) ||
       (map_file_ && map_file_->shares_place_with(hex_file_name_)))) {
    report_text(err_, "Hex file would replace a file of the run!\n");
    return false;
  }
  return true;
}

bool SideFiles::write(const LoadTracking* tracking, const WrittenBytes* written,
                      const RamImage& image, const ImageFacts& facts) {
  if (map_file_) {
    if (int error_number = map_file_->write(*tracking, facts))
      return map_file_failed(error_number);
  }
  if (hex_file_) {
    if (int error_number = hex_file_->write(image, *written, facts))
      return hex_file_failed(error_number);
  }
  if (dependency_file_) {
    if (int error_number = dependency_file_->write())
      return dependency_file_failed(error_number);
  }
  return true;
}

bool SideFiles::keep() {
  return each([](auto& file) { return file.keep(); });
}
