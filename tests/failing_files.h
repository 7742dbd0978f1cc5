#ifndef NIMBREL_TESTS_FAILING_FILES_H
#define NIMBREL_TESTS_FAILING_FILES_H

// Written files on the disk whose calls a test can fail, one at a time.

#include <cerrno>
#include <cstddef>
#include <map>

#include "disk_files.h"

/// Files written on the disk, but for the calls chosen to fail. A failed
/// write writes half of its bytes first, as a disk that fills up does, and
/// a failed close still closes, as a write that fails late does.
class FailingFiles : public DiskWrittenFiles {
 public:
  enum class Call {
    create_or_empty,
    create_new,
    open_in_place,
    write,
    close,
    replace,
    truncate,
  };

  /// Makes the `nth` call (counting from 1) of kind `call` fail with error
  /// number `error`; one call of each kind at most.
  void fail(Call call, int nth, int error = ENOSPC) {
    failures_[call] = {nth, error};
  }

  /// How many calls of kind `call` were made, the failed one among them.
  int made(Call call) const {
    auto found = made_.find(call);
    return found == made_.end() ? 0 : found->second;
  }

  Result<int> create_or_empty(const char* name) override {
    if (int error = fails(Call::create_or_empty)) return {-1, error};
    return DiskWrittenFiles::create_or_empty(name);
  }
  Result<int> create_new_in(const Directory& directory,
                            const char* name) override {
    if (int error = fails(Call::create_new)) return {-1, error};
    return DiskWrittenFiles::create_new_in(directory, name);
  }
  Result<int> open_in_place(const char* name) override {
    if (int error = fails(Call::open_in_place)) return {-1, error};
    return DiskWrittenFiles::open_in_place(name);
  }
  int write_all(int descriptor, const unsigned char* bytes,
                std::size_t count) override {
    int error = fails(Call::write);
    if (error == 0)
      return DiskWrittenFiles::write_all(descriptor, bytes, count);
    DiskWrittenFiles::write_all(descriptor, bytes, count / 2);
    return error;
  }
  int close_file(int descriptor) override {
    int error = fails(Call::close);
    int closed = DiskWrittenFiles::close_file(descriptor);
    return error != 0 ? error : closed;
  }
  int replace_file_in(const Directory& directory, const char* from,
                      const char* to) override {
    if (int error = fails(Call::replace)) return error;
    return DiskWrittenFiles::replace_file_in(directory, from, to);
  }
  bool truncate_file(const char* name, const FileIdentity& identity) override {
    if (fails(Call::truncate) != 0) return false;
    return DiskWrittenFiles::truncate_file(name, identity);
  }

 private:
  struct Failure {
    int nth;
    int error;
  };

  /// Counts a call of kind `call`; the error number it fails with, or 0
  /// when it is not one to fail.
  int fails(Call call) {
    int nth = ++made_[call];
    auto failure = failures_.find(call);
    if (failure == failures_.end() || failure->second.nth != nth) return 0;
    return failure->second.error;
  }

  std::map<Call, Failure> failures_;
  std::map<Call, int> made_;
};

#endif
