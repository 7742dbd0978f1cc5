#ifndef NIMBREL_TESTS_TEST_FOLDER_H
#define NIMBREL_TESTS_TEST_FOLDER_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "system.h"

/// A fixture for tests of files: a folder of the test's own, made empty
/// before each test and removed with everything in it after.
class TestFolder : public testing::Test {
 public:
  void SetUp() override {
    folder_ = std::filesystem::path(testing::TempDir()) /
              (std::string(testing::UnitTest::GetInstance()
                               ->current_test_info()
                               ->test_suite_name()) +
               "." + std::to_string(current_pid()));
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
  }
  void TearDown() override {
    for (int descriptor : opened_) close_file(descriptor);
    std::filesystem::remove_all(folder_);
  }

  std::string path(const std::string& name) const {
    return (folder_ / name).string();
  }
  void put(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  std::string content(const std::string& name) const {
    std::ifstream file(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  /// Opens `name` for reading, to be closed when the test ends.
  int open_file(const std::string& name) {
    int descriptor = open_for_reading(path(name).c_str()).value;
    if (descriptor != -1) opened_.push_back(descriptor);
    return descriptor;
  }

  std::filesystem::path folder_;
  /// Files open until the test ends.
  std::vector<int> opened_;
};

#endif
