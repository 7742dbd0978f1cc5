#ifndef NIMBREL_TESTS_CASE_NAME_H
#define NIMBREL_TESTS_CASE_NAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

/// Names a table's test case after its `what`, so that a failure says
/// which case it is.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

#endif
