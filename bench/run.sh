#!/usr/bin/env bash
# Measures nimbrel against its floors and its peers on workloads it makes in
# a temporary folder, and prints the figures. Not part of the test suite.
#
# usage: bench/run.sh [BUILD]   (default: build; configured with
#                                -DNIMBREL_BENCHMARKS=ON)
# needs: hyperfine, srecord (srec_cat), GNU time (/usr/bin/time)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
nimbrel=$build/nimbrel
floor=$build/bench/w2_floor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_workloads.py" "$work"
runs=${RUNS:-300}

median_scan_rates=$("$build/bench/scan_benchmark" --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c '
import json, sys
rates = {b["run_name"]: b["bytes_per_second"] for b in json.load(sys.stdin)["benchmarks"]
         if b.get("aggregate_name") == "median"}
print(rates["BM_ScanLargeAutoText"], rates["BM_CountLineFeeds"])')

cd "$work/w1"
cats=$(ls f??.bin | tr '\n' ' ')
hyperfine -N --warmup 30 --runs "$runs" --export-json "$work/w1.json" \
  "$nimbrel w1.auto nimbrel.bin 0" \
  "sh -c 'exec cat $cats> cat.bin'" \
  "srec_cat $(cat srec_cat.args) -o srec.bin -binary" >/dev/null
cmp nimbrel.bin cat.bin
cmp nimbrel.bin srec.bin

cd "$work/w2"
hyperfine -N --warmup 10 --runs "$runs" --export-json "$work/w2.json" \
  "$nimbrel w2.auto nimbrel.bin 0" \
  "$floor w2.auto x16.bin 1000" \
  "wc -l w2.auto" >/dev/null

peak_kib() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}
w1_kib=$(cd "$work/w1" && peak_kib "$nimbrel" w1.auto nimbrel.bin 0)
small_kib=$(cd "$work/small" && peak_kib "$nimbrel" small.auto nimbrel.bin)
cd "$work/memory"
# The data file is missing: the run fails at the first load, once the whole
# auto file has been scanned, which is where its memory peaks.
mv z z.away
many_kib=$(peak_kib "$nimbrel" ten_million.auto nimbrel.bin || true)
mv z.away z
name_kib=$(peak_kib "$nimbrel" long_name.auto nimbrel.bin || true)
# yes ends by SIGPIPE once head has had its gigabyte.
plain_kib=$(set +o pipefail; yes 'echo building module 1 of the demo; local load x' |
            head -c 1073741824 |
            /usr/bin/time -f %M "$nimbrel" /dev/stdin nimbrel.bin 0 2>&1 >/dev/null | tail -1)

python3 - "$work" "$median_scan_rates" "$w1_kib" "$small_kib" "$many_kib" "$name_kib" "$plain_kib" "$(nproc)" <<'PY'
import json, os, sys
work = sys.argv[1]
scan, memchr = (float(x) for x in sys.argv[2].split())
w1_kib, small_kib, many_kib, name_kib, plain_kib = (int(x) for x in sys.argv[3:8])
cores = sys.argv[8]
w1 = [r["median"] for r in json.load(open(os.path.join(work, "w1.json")))["results"]]
w2 = [r["median"] for r in json.load(open(os.path.join(work, "w2.json")))["results"]]
many = os.path.getsize(os.path.join(work, "memory", "ten_million.auto"))
name = os.path.getsize(os.path.join(work, "memory", "long_name.auto"))
ms = lambda s: "%.2f ms" % (s * 1000)
mib = lambda kib: "%.1f MiB" % (kib / 1024)
print("cores: %s" % cores)
print("| measure | nimbrel | peer | ratio | target |")
print("|---|---|---|---|---|")
print("| scan vs memchr line count | %.2f GB/s | %.2f GB/s | %.2f x as fast | at least 0.8 x |" % (scan / 1e9, memchr / 1e9, scan / memchr))
print("| W1 vs cat floor | %s | %s | %.2f x | at most 1.5 x |" % (ms(w1[0]), ms(w1[1]), w1[0] / w1[1]))
print("| W1 vs srec_cat | %s | %s | %.1f x faster | at least 15 x faster |" % (ms(w1[0]), ms(w1[2]), w1[2] / w1[0]))
print("| W2 vs its floor | %s | %s | %.2f x | at most 1.25 x |" % (ms(w2[0]), ms(w2[1]), w2[0] / w2[1]))
print("| W2 vs wc -l | %s | %s | %.2f x | at most 4 x |" % (ms(w2[0]), ms(w2[2]), w2[0] / w2[2]))
print("| peak memory, W1 | %s | | | at most 6 MiB |" % mib(w1_kib))
print("| peak memory, small run | %s | | | at most 4 MiB |" % mib(small_kib))
print("| peak memory, 10 million directives | %s | file %s | %.2f x the file | file + 4 MiB |" % (mib(many_kib), mib(many / 1024), many_kib * 1024 / many))
print("| peak memory, a 200 MB name | %s | file %s | %.2f x the file | 1.25 x file + 4 MiB |" % (mib(name_kib), mib(name / 1024), name_kib * 1024 / name))
print("| peak memory, 1 GiB without a directive | %s | | | at most 4 MiB |" % mib(plain_kib))
PY
