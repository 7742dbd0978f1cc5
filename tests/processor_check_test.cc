// The processor check that lets the tool use its AVX2 and AVX-512 searches,
// against an independent one: the flags in the system's list of the
// processor's features, and the system's own word that it saves the
// registers those instructions use.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "keyword_search.h"
#include "saved_registers.h"

namespace {

/// Whether /proc/cpuinfo lists `flag` among the first processor's flags;
/// nothing without that file.
std::optional<bool> cpuinfo_lists(const std::string& flag) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  if (!cpuinfo) return std::nullopt;
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.compare(0, 5, "flags") != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::vector<std::string> flags{std::istream_iterator<std::string>(words), {}};
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
  return std::nullopt;
}

/// A vector form, the flags the system lists for its instructions, and the
/// register states it needs saved.
struct NeededFeatures {
  const char* form;
  std::vector<std::string> flags;
  unsigned states;
};

TEST(ProcessorCheckTest, AgreesWithTheSystemsListAndItsSavedRegisters) {
  const NeededFeatures cases[] = {
      {"avx2", {"avx2"}, kSseAndAvxStates},
      {"avx512", {"avx512f", "avx512bw"}, kThroughAvx512States},
  };
  std::vector<KeywordSearchForm> forms = keyword_search_forms();
  if (!cpuinfo_lists("sse2"))
    GTEST_SKIP() << "no list of the processor's flags in /proc/cpuinfo";
  for (const NeededFeatures& needed : cases) {
    auto form = std::find_if(forms.begin(), forms.end(),
                             [&](const KeywordSearchForm& form) {
                               return std::string(form.name) == needed.form;
                             });
    if (form == forms.end()) {
      std::cout << "this build has no " << needed.form << " search\n";
      continue;
    }
    bool listed = true;
    for (const std::string& flag : needed.flags)
      listed = listed && *cpuinfo_lists(flag);
    EXPECT_EQ(form->runs_here, listed && system_saves(needed.states))
        << needed.form << ": the flags are " << (listed ? "" : "not ")
        << "listed";
  }
}

}  // namespace
