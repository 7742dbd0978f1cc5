// The directive scan alone, over auto text held in memory: the share of a
// run that neither process start nor the disk decides.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "auto_scan.h"
#include "memory_disk.h"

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

void BM_ScanLargeAutoText(benchmark::State& state) {
  const std::string& text = large_auto_text();
  DirectiveScanner scanner;
  if (!scanner.obtain_buffer()) state.SkipWithError("no memory");
  for (auto _ : state) {
    MemorySource source(text, text.size());
    std::vector<LoadDirective> directives;
    scanner.scan(source, directives);
    benchmark::DoNotOptimize(directives.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ScanLargeAutoText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
