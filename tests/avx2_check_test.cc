// The processor check that lets the tool use its AVX2 search, against an
// independent one: the avx2 flag in the system's list of the processor's
// features, and the system's own word that it saves the AVX registers.

#include <cpuid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "keyword_search.h"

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

/// Whether the system has turned the XSAVE instructions on and saves the
/// SSE and AVX registers when it switches tasks.
bool system_saves_avx_registers() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0)
    return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr unsigned kSseAndAvxState = 0x6;
  return (low & kSseAndAvxState) == kSseAndAvxState;
}

TEST(Avx2CheckTest, AgreesWithTheSystemsListAndItsSavedRegisters) {
  std::optional<bool> listed = cpuinfo_lists("avx2");
  if (!listed) GTEST_SKIP() << "no list of the processor's flags in /proc/cpuinfo";
  std::vector<KeywordSearchForm> forms = keyword_search_forms();
  auto avx2 = std::find_if(forms.begin(), forms.end(),
                           [](const KeywordSearchForm& form) {
                             return std::string(form.name) == "avx2";
                           });
  ASSERT_NE(avx2, forms.end()) << "this build has an AVX2 search";
  EXPECT_EQ(avx2->runs_here, *listed && system_saves_avx_registers())
      << "the flag is " << (*listed ? "" : "not ") << "listed";
}

}  // namespace
