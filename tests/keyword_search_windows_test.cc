// The keyword search in the Windows build, where GoogleTest isn't built
// (tests/CMakeLists.txt): the tool uses the widest form that the processor
// and the system run, by the processor's own answers, and each form it runs
// finds what the portable one finds. Each case is a function that says
// what went wrong; the program names the forms it tried, and its status
// tells whether any case failed.

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "keyword_search.h"
#include "keyword_search_seam.h"
#include "near_misses.h"
#include "saved_registers.h"

namespace {

const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

/// Whether the processor has each of the extended features `features`
/// (leaf 7's EBX) and the system saves each register state in `states`.
bool processor_runs(unsigned features, unsigned states) {
  unsigned eax, ebx, ecx, edx;
  return system_saves(states) &&
         __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) &&
         (ebx & features) == features;
}

/// Whether the processor runs the form named `name`, by its own answers.
bool runs_by_its_answers(const std::string& name) {
  if (name == "avx2") return processor_runs(bit_AVX2, kSseAndAvxStates);
  if (name == "avx512")
    return processor_runs(bit_AVX512F | bit_AVX512BW, kThroughAvx512States);
  return true;
}

std::string the_widest_form_that_runs_is_chosen() {
  std::string problems;
  KeywordSearch widest = nullptr;
  const char* widest_name = "none";
  for (const KeywordSearchForm& form : keyword_search_forms()) {
    bool runs = runs_by_its_answers(form.name);
    std::printf("%s: %s\n", form.name,
                runs ? "runs here" : "not on this processor");
    if (form.runs_here != runs)
      problems += std::string("the check says the processor ") +
                  (form.runs_here ? "runs " : "doesn't run ") + form.name +
                  "\n";
    if (runs) {
      widest = form.search;
      widest_name = form.name;
    }
  }
  std::printf("chosen: %s\n", widest_name);
  if (chosen_keyword_search() != widest)
    problems +=
        std::string("another form is chosen than ") + widest_name + "\n";
  return problems;
}

/// Where `search` finds the keyword first in `text` from each place on,
/// against the portable form; what differs.
std::string differences(const KeywordSearchForm& form,
                        const std::string& text) {
  const unsigned char* end = bytes(text) + text.size();
  for (const unsigned char* from = bytes(text); from <= end; ++from) {
    const unsigned char* found = form.search(from, end);
    if (found != find_keyword_plain(from, end))
      return std::string(form.name) + " finds " +
             std::to_string(found - bytes(text)) + " from " +
             std::to_string(from - bytes(text)) + " in \"" + text + "\"\n";
  }
  return "";
}

std::string each_form_finds_what_the_portable_one_finds() {
  // The whole keyword at every place of a few rounds, near misses before
  // it; then text drawn from the keyword's own bytes, so that near misses
  // abound.
  std::vector<std::string> texts;
  for (std::size_t place = 0; place < 700; ++place) {
    std::string misses(place, ' ');
    for (std::size_t i = 0; i + 12 <= misses.size(); i += 12)
      misses.replace(i, 12, "local dloadx");
    texts.push_back(misses + "lOcAl DlOaD " + std::string(place % 40, '.'));
  }
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round)
    texts.push_back(near_misses(random, round % 3 == 0));
  for (const KeywordSearchForm& form : keyword_search_forms()) {
    if (!form.runs_here) continue;
    for (const std::string& text : texts) {
      std::string difference = differences(form, text);
      if (!difference.empty()) return difference;
    }
    std::printf("%s finds what the portable form finds\n", form.name);
  }
  return "";
}

}  // namespace

int main() {
  int failed = 0;
  for (auto test : {the_widest_form_that_runs_is_chosen,
                    each_form_finds_what_the_portable_one_finds}) {
    std::string problems = test();
    if (!problems.empty()) {
      std::printf("FAILED: %s", problems.c_str());
      ++failed;
    }
  }
  if (failed == 0) std::printf("all cases passed\n");
  return failed == 0 ? 0 : 1;
}
