// Readable names for the cases of a table in test listings: a case's own name, with every run of
// characters that a test name cannot hold made one underscore.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tolvane::posix {

inline std::string TestName(const std::string& text) {
  std::string name;
  for (char c : text) {
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (kept) {
      name.push_back(c);
    } else if (!name.empty() && name.back() != '_') {
      name.push_back('_');
    }
  }
  while (!name.empty() && name.back() == '_') {
    name.pop_back();
  }
  return name.empty() ? "blank" : name;
}

// For a table whose cases have a Name.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return TestName(info.param.Name);
  }
};

}  // namespace tolvane::posix
