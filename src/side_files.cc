/*
 * Carries up to five optional output files through a run, stage by stage, and stops a stage at its
 * first failure with a message that tells which file failed. An empty optional means that the file
 * was not asked for, and each stage skips it. The identities of the run's own files gather in
 * run_files_, which check_places reads, so the auto file and the data files have to be added
 * before it is called. Writing comes after that check, and keep comes last.
 */
#include "side_files.h"

#include "error_report.h"

SideFiles::SideFiles(const Asked& asked, WrittenFiles& files, std::FILE* err,
                     DeclaredList& declared)
    : err_(err),
      dependency_file_name_(asked.dependency_file),
      map_file_name_(asked.map_file),
      inputs_file_name_(asked.inputs_file),
      unused_inputs_file_name_(asked.unused_inputs_file),
      hex_file_name_(asked.hex_file),
      declared_(declared) {
  // Later stages test the optional, not the name, so a null name has to leave its optional empty.
  if (asked.dependency_file != nullptr)
    dependency_file_.emplace(asked.dependency_file, asked.auto_file,
                             asked.output_file, files);
  // The prefix map is dereferenced only here, so it may be null when no map is asked for. The
  // map's own file name is passed on unchanged.
  if (asked.map_file != nullptr)
    map_file_.emplace(asked.map_file, asked.prefix_map->apply(asked.auto_file),
                      asked.prefix_map->apply(asked.output_file), files);
  if (asked.inputs_file != nullptr)
    inputs_file_.emplace(asked.inputs_file, asked.auto_file, files);
  if (asked.unused_inputs_file != nullptr)
    unused_inputs_file_.emplace(asked.unused_inputs_file, asked.auto_file,
                                declared, files);
  if (asked.hex_file != nullptr)
    hex_file_.emplace(asked.hex_file, asked.hex_base, files);
}

// Like the four reports after it, returns false whatever happens, so that a caller can report and
// fail in one return statement.
bool SideFiles::dependency_file_failed(int error_number) const {
  report_error(err_, "Can't write dependency file!\n", error_number);
  return false;
}

bool SideFiles::map_file_failed(int error_number) const {
  report_error(err_, "Can't write map file!\n", error_number);
  return false;
}

bool SideFiles::inputs_file_failed(int error_number) const {
  report_error(err_, "Can't write inputs file!\n", error_number);
  return false;
}

bool SideFiles::unused_inputs_file_failed(int error_number) const {
  report_error(err_, "Can't write unused inputs file!\n", error_number);
  return false;
}

bool SideFiles::hex_file_failed(int error_number) const {
  report_error(err_, "Can't write hex file!\n", error_number);
  return false;
}

// The fold is false for an empty `before`, which leaves only the run's files to compare with.
// Passing just the earlier side files compares each pair once: five files make 0 + 1 + 2 + 3 + 4 =
// 10 comparisons at most.
template <typename... Before>
bool SideFiles::would_replace(const char* name, const Before&... before) const {
  return would_replace_a_file_of_the_run(name, run_files_) ||
         ((before && before->shares_place_with(name)) || ...);
}

// `step` returns 0 for success. It is a template parameter called with five different types, so
// callers pass a generic lambda and the types need no common base. Files ahead of the failing one
// have already taken the step, and those after it have not.
template <typename Step>
bool SideFiles::each(Step step) {
  if (dependency_file_) {
    if (int error_number = step(*dependency_file_))
      return dependency_file_failed(error_number);
  }
  if (map_file_) {
    if (int error_number = step(*map_file_)) return map_file_failed(error_number);
  }
  if (inputs_file_) {
    if (int error_number = step(*inputs_file_))
      return inputs_file_failed(error_number);
  }
  if (unused_inputs_file_) {
    if (int error_number = step(*unused_inputs_file_))
      return unused_inputs_file_failed(error_number);
  }
  if (hex_file_) {
    if (int error_number = step(*hex_file_)) return hex_file_failed(error_number);
  }
  return true;
}

void SideFiles::add_auto_file(int descriptor) {
  // Without side files nothing reads run_files_, so the system is not asked for the facts.
  if (!any()) return;
  // An auto file whose identity can't be told is one no side file can be
  // shown to replace.
  Result<FileFacts> facts = file_facts(descriptor);
  if (facts.error == 0) run_files_.insert(facts.value.identity);
}

bool SideFiles::create() {
  return each([](auto& file) { return file.create(); });
}

// Only the dependency file and the inputs file are given the name; the identity is kept for any
// side file, since each of them could replace this data file. A file loaded twice is one entry in
// the set.
void SideFiles::add_data_file(const char* name, const FileIdentity& identity) {
  if (dependency_file_) dependency_file_->add_data_file(name);
  if (inputs_file_) inputs_file_->add_data_file(name);
  if (any()) run_files_.insert(identity);
}

bool SideFiles::check_places(const FileIdentity& output_file) {
  // Both identities have to be in the set before the first comparison below.
  run_files_.insert(output_file);
  if (declared_.identity()) run_files_.insert(*declared_.identity());
  if (dependency_file_ && would_replace(dependency_file_name_)) {
    report_text(err_, "Dependency file would replace a file of the run!\n");
    return false;
  }
  if (map_file_ && would_replace(map_file_name_, dependency_file_)) {
    report_text(err_, "Map file would replace a file of the run!\n");
    return false;
  }
  if (inputs_file_ &&
      would_replace(inputs_file_name_, dependency_file_, map_file_)) {
    report_text(err_, "Inputs file would replace a file of the run!\n");
    return false;
  }
  if (unused_inputs_file_ &&
      would_replace(unused_inputs_file_name_, dependency_file_, map_file_,
                    inputs_file_)) {
    report_text(err_, "Unused inputs file would replace a file of the run!\n");
    return false;
  }
  if (hex_file_ && would_replace(hex_file_name_, dependency_file_, map_file_,
                                 inputs_file_, unused_inputs_file_)) {
    report_text(err_, "Hex file would replace a file of the run!\n");
    return false;
  }
  return true;
}

// `tracking` must not be null when there is a map file, nor `loaded` when there is a hex file, as
// each is dereferenced there without a test. The calls take different arguments, so this does not
// go through each, and its order differs: the map and the hex file come first.
bool SideFiles::write(const LoadTracking* tracking, const LoadedBytes* loaded,
                      const RamImage& image, const ImageFacts& facts) {
  if (map_file_) {
    if (int error_number = map_file_->write(*tracking, facts))
      return map_file_failed(error_number);
  }
  if (hex_file_) {
    if (int error_number = hex_file_->write(image, *loaded, facts))
      return hex_file_failed(error_number);
  }
  if (dependency_file_) {
    if (int error_number = dependency_file_->write())
      return dependency_file_failed(error_number);
  }
  if (inputs_file_) {
    if (int error_number = inputs_file_->write())
      return inputs_file_failed(error_number);
  }
  if (unused_inputs_file_) {
    if (int error_number = unused_inputs_file_->write())
      return unused_inputs_file_failed(error_number);
  }
  return true;
}

bool SideFiles::keep() {
  return each([](auto& file) { return file.keep(); });
}
