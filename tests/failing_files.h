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
    cut,
  };

  /// Makes the `nth` call (counting from 1) of kind `call` fail with errno
  /// `error`; one call of each kind at most.
  void fail(Call call, int nth, int error = ENOSPC) {
    failures_[call] = {nth, error};
  }

  /// How many calls of kind `call` were made, the failed one among them.
  int made(Call call) const {
    auto found = made_.find(call);
    return found == made_.end() ? 0 : found->second;
  }

  int create_or_empty(const char* name) override {
    if (fails(Call::create_or_empty)) return -1;
    return DiskWrittenFiles::create_or_empty(name);
  }
  int create_new(const char* name) override {
    if (fails(Call::create_new)) return -1;
    return DiskWrittenFiles::create_new(name);
  }
  int open_in_place(const char* name) override {
    if (fails(Call::open_in_place)) return -1;
    return DiskWrittenFiles::open_in_place(name);
  }
  bool write_all(int descriptor, const unsigned char* bytes,
                 std::size_t count) override {
    if (!fails(Call::write))
      return DiskWrittenFiles::write_all(descriptor, bytes, count);
    int error_number = errno;
    DiskWrittenFiles::write_all(descriptor, bytes, count / 2);
    errno = error_number;
    return false;
  }
  bool close_file(int descriptor) override {
    if (!fails(Call::close)) return DiskWrittenFiles::close_file(descriptor);
    int error_number = errno;
    DiskWrittenFiles::close_file(descriptor);
    errno = error_number;
    return false;
  }
  bool replace_file(const char* from, const char* to) override {
    if (fails(Call::replace)) return false;
    return DiskWrittenFiles::replace_file(from, to);
  }
  bool cut_to_empty(const char* name, const FileIdentity& identity) override {
    if (fails(Call::cut)) return false;
    return DiskWrittenFiles::cut_to_empty(name, identity);
  }

 private:
  struct Failure {
    int nth;
    int error;
  };

  /// Counts a call of kind `call`; whether it is one to fail, with errno
  /// set for it.
  bool fails(Call call) {
    int nth = ++made_[call];
    auto failure = failures_.find(call);
    if (failure == failures_.end() || failure->second.nth != nth) return false;
    errno = failure->second.error;
    return true;
  }

  std::map<Call, Failure> failures_;
  std::map<Call, int> made_;
};

#endif
