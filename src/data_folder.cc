/*
 * Builds FOLDER/NAME in a reused buffer, or returns a pointer into name itself.
 */
#include "data_folder.h"

#include "system.h"

const char* DataFolder::path_of(const std::string& name) {
  if (folder_ == nullptr || name.empty() || !is_relative_name(name.c_str()))
    return name.c_str();
  path_.assign(folder_);
  path_ += '/';
  path_ += name;
  return path_.c_str();
}
