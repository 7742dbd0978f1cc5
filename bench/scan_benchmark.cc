// The directive scan alone, over auto text held in memory: the share of a
// run that neither process start nor the disk decides.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "auto_scan.h"
#include "keyword_search.h"
#include "memory_disk.h"
#include "touch_every_byte.h"

namespace {

/// About 20 MiB of other text with a directive every 400 lines.
const std::string& large_auto_text() {
  static const std::string text = [] {
    std::string text;
    for (int n = 0; n < 400 * 1000; ++n) {
      text += "echo building module " + std::to_string(n) +
              " of the demo; local load x\r\n";
      if (n % 400 == 399) text += "local dload x16.bin 80000000\r\n";
    }
    return text;
  }();
  return text;
}

void set_bytes_processed(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(large_auto_text().size()));
}

/// Shows the text where it lies, 2 MiB at a time, as the tool's mapped
/// windows show a regular auto file.
class InPlaceSource : public TextSource {
 public:
  explicit InPlaceSource(const std::string& text) : text_(text) {}
  TextRead read(unsigned char*, std::size_t) override { return {}; }
  TextView view(std::uint64_t place) override {
    auto from = static_cast<std::size_t>(std::min<std::uint64_t>(place, text_.size()));
    std::size_t count = std::min<std::size_t>(2 * 1024 * 1024, text_.size() - from);
    return {reinterpret_cast<const unsigned char*>(text_.data()) + from, count,
            from + count == text_.size()};
  }

 private:
  const std::string& text_;
};

// As the tool scans a regular auto file.
void BM_ScanLargeAutoText(benchmark::State& state) {
  const std::string& text = large_auto_text();
  for (auto _ : state) {
    InPlaceSource source(text);
    DirectiveQueue directives;
    scan_directives(source, directives);
    benchmark::DoNotOptimize(directives.empty());
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_ScanLargeAutoText)->Unit(benchmark::kMillisecond);

// The yardstick: counting the same text's line feeds with memchr, as it
// arrives through the same source into a window of the scan's size.
void BM_CountLineFeeds(benchmark::State& state) {
  const std::string& text = large_auto_text();
  std::vector<unsigned char> window(128 * 1024);
  for (auto _ : state) {
    MemorySource source(text, text.size());
    std::size_t line_feeds = 0;
    while (std::size_t count = source.read(window.data(), window.size()).count) {
      const unsigned char* end = window.data() + count;
      for (const unsigned char* at = window.data();
           (at = static_cast<const unsigned char*>(
                std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) !=
           nullptr;
           ++at)
        ++line_feeds;
    }
    benchmark::DoNotOptimize(line_feeds);
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_CountLineFeeds)->Unit(benchmark::kMillisecond);

// As the tool scans a pipe: read into its 128 KiB window.
void BM_ScanLargeAutoTextRead(benchmark::State& state) {
  const std::string& text = large_auto_text();
  for (auto _ : state) {
    MemorySource source(text, text.size());
    DirectiveQueue directives;
    scan_directives(source, directives);
    benchmark::DoNotOptimize(directives.empty());
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_ScanLargeAutoTextRead)->Unit(benchmark::kMillisecond);

// Memory's limit: reading each byte of the same text once, in place, with
// the fastest vector loads.
void BM_TouchEveryByte(benchmark::State& state) {
  const std::string& text = large_auto_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(touch_every_byte(
        reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_TouchEveryByte)->Unit(benchmark::kMillisecond);

// The same, asking for the lines ahead as the AVX2 and AVX-512 forms of the
// search do: the yardstick of each form alone.
void BM_TouchEveryBytePrefetching(benchmark::State& state) {
  const std::string& text = large_auto_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(touch_every_byte_prefetching(
        reinterpret_cast<const unsigned char*>(text.data()), text.size(),
        kFetchAhead));
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_TouchEveryBytePrefetching)->Unit(benchmark::kMillisecond);

/// Finds every keyword in the whole text in place with `search`.
void search_every_keyword(benchmark::State& state, KeywordSearch search) {
  const std::string& text = large_auto_text();
  auto begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = begin + text.size();
  for (auto _ : state) {
    std::size_t keywords = 0;
    for (const unsigned char* at = begin; (at = search(at, end)) != end;
         ++at)
      ++keywords;
    benchmark::DoNotOptimize(keywords);
  }
  set_bytes_processed(state);
}

// The keyword search alone, over the whole text in place: what the scan
// costs beyond it is the directives' own work.
void BM_KeywordSearchAlone(benchmark::State& state) {
  search_every_keyword(state, find_keyword);
}
BENCHMARK(BM_KeywordSearchAlone)->Unit(benchmark::kMillisecond);

// The loads that a two-byte filter makes, without its test.
void BM_LoadAsTheFilterDoes(benchmark::State& state) {
  const std::string& text = large_auto_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(load_as_the_filter_does(
        reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_LoadAsTheFilterDoes)->Unit(benchmark::kMillisecond);

}  // namespace

// Each form of the search that this processor runs, alone as above, as
// BM_KeywordSearchForm/NAME.
int main(int argc, char** argv) {
  for (const KeywordSearchForm& form : keyword_search_forms()) {
    if (!form.runs_here) continue;
    benchmark::RegisterBenchmark(
        ("BM_KeywordSearchForm/" + std::string(form.name)).c_str(),
        search_every_keyword, form.search)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
