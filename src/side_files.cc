#include "side_files.h"

#include <cerrno>

#include "error_report.h"

SideFiles::SideFiles(const Names& names, WrittenFiles& files, std::FILE* err)
    : err_(err),
      dependency_file_name_(names.dependency_file),
      map_file_name_(names.map_file) {
  if (names.dependency_file != nullptr)
    dependency_file_.emplace(names.dependency_file, names.auto_file,
                             names.output_file, files);
  if (names.map_file != nullptr)
    map_file_.emplace(names.map_file, names.auto_file, names.output_file,
                      files);
}

bool SideFiles::dependency_file_failed() const {
  report_error(err_, "Can't write dependency file!\n", errno);
  return false;
}

bool SideFiles::map_file_failed() const {
  report_error(err_, "Can't write map file!\n", errno);
  return false;
}

template <typename Step>
bool SideFiles::each(Step step) {
  if (dependency_file_ && !step(*dependency_file_))
    return dependency_file_failed();
  if (map_file_ && !step(*map_file_)) return map_file_failed();
  return true;
}

void SideFiles::add_auto_file(int descriptor) {
  if (!any()) return;
  // An auto file whose identity can't be told is one no side file can be
  // shown to replace.
  std::optional<FileFacts> facts = file_facts(descriptor);
  if (facts) run_files_.insert(facts->identity);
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
    std::fputs("Dependency file would replace a file of the run!\n", err_);
    return false;
  }
  if (map_file_ &&
      (would_replace_a_file_of_the_run(map_file_name_, run_files_) ||
       (dependency_file_ && dependency_file_->shares_place_with(map_file_name_)))) {
    std::fputs("Map file would replace a file of the run!\n", err_);
    return false;
  }
  return true;
}

bool SideFiles::write(const LoadTracking* tracking, const ImageFacts& facts) {
  if (map_file_ && !map_file_->write(*tracking, facts)) return map_file_failed();
  if (dependency_file_ && !dependency_file_->write())
    return dependency_file_failed();
  return true;
}

bool SideFiles::keep() {
  return each([](auto& file) { return file.keep(); });
}
