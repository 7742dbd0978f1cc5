#ifndef NIMBREL_DATA_FOLDER_H
#define NIMBREL_DATA_FOLDER_H

#include <string>

/// Where the data files are found: a name that is relative is found in the
/// folder the user chose, as FOLDER/NAME; any other name, and every name
/// without a folder, as it is.
class DataFolder {
 public:
  /// `folder` as the user gave it, or nullptr for the working directory.
  explicit DataFolder(const char* folder) : folder_(folder) {}

  /// The name that the data file `name` is opened by, good until the next
  /// call. An empty name names no file, in a folder or not, and stays
  /// empty.
  const char* path_of(const std::string& name);

 private:
  const char* folder_;
  /// The last name put in the folder; its room serves the next.
  std::string path_;
};

#endif
