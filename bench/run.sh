#!/usr/bin/env bash
# Measures nimbrel against its floors and its peers on workloads it makes in
# a temporary folder, and prints the figures. Not part of the test suite.
#
# usage: bench/run.sh [BUILD]   (default: build; configured with
#                                -DNIMBREL_BENCHMARKS=ON)
# needs: hyperfine, srecord (srec_cat), GNU time (/usr/bin/time)
#
# RUNS sets the runs of each short command (300), LONG_RUNS those of the
# million directives and of the 1 GiB text (5); NIMBREL, the binary to time
# (BUILD/nimbrel), to hold another build to the same floors.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
nimbrel=$(realpath "${NIMBREL:-$build/nimbrel}")
run_floor=$build/bench/run_floor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_workloads.py" "$work"
runs=${RUNS:-300}
long_runs=${LONG_RUNS:-5}

median_scan_rates=$("$build/bench/scan_benchmark" --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c '
import json, sys
rates = {b["run_name"]: b["bytes_per_second"] for b in json.load(sys.stdin)["benchmarks"]
         if b.get("aggregate_name") == "median"}
print(rates["BM_ScanLargeAutoText"], rates["BM_CountLineFeeds"], rates["BM_TouchEveryByte"],
      rates["BM_ScanLargeAutoTextRead"])')

# The run's progress, in bytes, and its output's length: what its floor
# writes.
progress() { "$nimbrel" "$@" | wc -c; }
length() { "$nimbrel" "$@" >/dev/null; wc -c <nimbrel.bin; }

cd "$work/w1"
cats=$(ls f??.bin | tr '\n' ' ')
hyperfine -N --warmup 30 --runs "$runs" --export-json "$work/w1.json" \
  "$nimbrel w1.auto nimbrel.bin 0" \
  "sh -c 'exec cat $cats> cat.bin'" \
  "$build/bench/copy_floor copy.bin $cats" \
  "srec_cat $(cat srec_cat.args) -o srec.bin -binary" >/dev/null
cmp nimbrel.bin cat.bin
cmp nimbrel.bin copy.bin
cmp nimbrel.bin srec.bin

cd "$work/w2"
hyperfine -N --warmup 10 --runs "$runs" --export-json "$work/w2.json" \
  "$nimbrel w2.auto nimbrel.bin 0" \
  "$run_floor w2.auto x16.bin 1000 floor.bin $(length w2.auto nimbrel.bin 0) $(progress w2.auto nimbrel.bin 0)" \
  "wc -l w2.auto" >/dev/null

cd "$work/small"
hyperfine -N --warmup 30 --runs "$runs" --export-json "$work/small.json" \
  "$nimbrel small.auto nimbrel.bin" \
  "$run_floor small.auto s.bin 1 floor.bin $(length small.auto nimbrel.bin) $(progress small.auto nimbrel.bin)" >/dev/null

cd "$work/many"
hyperfine -N --warmup 1 --runs "$long_runs" --export-json "$work/many.json" \
  "$nimbrel many.auto nimbrel.bin" \
  "$run_floor many.auto x16.bin 1000000 floor.bin $(length many.auto nimbrel.bin) $(progress many.auto nimbrel.bin)" >/dev/null

cd "$work/long"
hyperfine -N --warmup 1 --runs "$long_runs" --export-json "$work/long.json" \
  "$nimbrel long.auto nimbrel.bin 0" \
  "$build/bench/read_floor long.auto" >/dev/null

peak_kib() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

# What the overlap check and the map cost: W2 (no overlaps) and the million
# directives (each one over the one before, byte for byte the same, which
# --overlap identical lets pass), without the options, with each, and with
# both.
options_kib=()
for workload in "w2 w2.auto nimbrel.bin 0" "many many.auto nimbrel.bin"; do
  set -- $workload
  folder=$1
  shift
  cd "$work/$folder"
  count=$runs
  [ "$folder" = many ] && count=$long_runs
  hyperfine -N --warmup 1 --runs "$count" --export-json "$work/${folder}_options.json" \
    "$nimbrel $*" \
    "$nimbrel --overlap identical $*" \
    "$nimbrel --map map.json $*" \
    "$nimbrel --overlap identical --map map.json $*" >/dev/null
  for options in "" "--overlap identical" "--map map.json" "--overlap identical --map map.json"; do
    options_kib+=("$(peak_kib "$nimbrel" $options "$@")")
  done
done
w1_kib=$(cd "$work/w1" && peak_kib "$nimbrel" w1.auto nimbrel.bin 0)
w2_kib=$(cd "$work/w2" && peak_kib "$nimbrel" w2.auto nimbrel.bin 0)
small_kib=$(cd "$work/small" && peak_kib "$nimbrel" small.auto nimbrel.bin)
long_kib=$(cd "$work/long" && peak_kib "$nimbrel" long.auto nimbrel.bin 0 || true)
cd "$work/memory"
# The data file is missing: the run fails at the first load, once the whole
# auto file has been scanned, which is where its memory peaks.
mv z z.away
many_kib=$(peak_kib "$nimbrel" ten_million.auto nimbrel.bin || true)
mv z.away z
name_kib=$(peak_kib "$nimbrel" long_name.auto nimbrel.bin || true)
# yes ends by SIGPIPE once head has had its gigabyte.
piped_kib=$(set +o pipefail; yes 'echo building module 1 of the demo; local load x' |
            head -c 1073741824 |
            /usr/bin/time -f %M "$nimbrel" /dev/stdin nimbrel.bin 0 2>&1 >/dev/null | tail -1)

python3 - "$work" "$median_scan_rates" "$w1_kib" "$w2_kib" "$small_kib" "$long_kib" \
  "$many_kib" "$name_kib" "$piped_kib" "$(nproc)" "${options_kib[*]}" <<'PY'
import json, os, sys
work = sys.argv[1]
scan, memchr, touch, scan_read = (float(x) for x in sys.argv[2].split())
w1_kib, w2_kib, small_kib, long_kib, many_kib, name_kib, piped_kib = (
    int(x) for x in sys.argv[3:10])
cores = sys.argv[10]
def medians(name):
    return [r["median"] for r in json.load(open(os.path.join(work, name + ".json")))["results"]]
w1, w2, small, many, long = (medians(n) for n in ("w1", "w2", "small", "many", "long"))
ten_million = os.path.getsize(os.path.join(work, "memory", "ten_million.auto"))
name = os.path.getsize(os.path.join(work, "memory", "long_name.auto"))
ms = lambda s: "%.2f ms" % (s * 1000)
mib = lambda kib: "%.1f MiB" % (kib / 1024)
def row(measure, ours, floor, target):
    print("| %s | %s | %s | %.2f x | %s |" % (measure, ms(ours), ms(floor), ours / floor, target))
print("cores: %s" % cores)
print("| measure | nimbrel | floor or peer | ratio | target |")
print("|---|---|---|---|---|")
print("| scan in place vs touching every byte | %.2f GB/s | %.2f GB/s | %.2f x as fast | at least 0.8 x |" % (scan / 1e9, touch / 1e9, scan / touch))
print("| scan read in pieces vs memchr line count | %.2f GB/s | %.2f GB/s | %.2f x as fast | at least 0.8 x |" % (scan_read / 1e9, memchr / 1e9, scan_read / memchr))
row("W1 vs sh -c 'exec cat ...'", w1[0], w1[1], "at most 0.9 x")
row("W1 vs the static copy", w1[0], w1[2], "at most 1.25 x")
print("| W1 vs srec_cat | %s | %s | %.1f x faster | at least 15 x faster |" % (ms(w1[0]), ms(w1[3]), w1[3] / w1[0]))
row("W2 vs its floor", w2[0], w2[1], "at most 1.05 x")
row("W2 vs wc -l", w2[0], w2[2], "at most 4 x")
row("small run vs its system calls", small[0], small[1], "at most 1.15 x")
row("1 million directives vs their system calls", many[0], many[1], "at most 1.3 x")
row("1 GiB text file vs a read() loop", long[0], long[1], "at most 1.1 x")
print("| peak memory, W1 | %s | | | at most 4 MiB |" % mib(w1_kib))
print("| peak memory, W2 | %s | | | at most 4 MiB |" % mib(w2_kib))
print("| peak memory, small run | %s | | | at most 2 MiB |" % mib(small_kib))
print("| peak memory, 1 GiB text file | %s | | | at most 4 MiB |" % mib(long_kib))
print("| peak memory, 1 GiB text piped | %s | | | at most 4 MiB |" % mib(piped_kib))
print("| peak memory, 10 million directives | %s | file %s | %.2f x the file | file + 4 MiB |" % (mib(many_kib), mib(ten_million / 1024), many_kib * 1024 / ten_million))
print("| peak memory, a 200 MB name | %s | file %s | %.2f x the file | 1.25 x file + 4 MiB |" % (mib(name_kib), mib(name / 1024), name_kib * 1024 / name))
options_kib = [int(x) for x in sys.argv[11].split()]
print()
print("| workload | options | time | against no option | peak memory | more than no option |")
print("|---|---|---|---|---|---|")
for index, workload in enumerate(("w2", "many")):
    times = medians(workload + "_options")
    kib = options_kib[4 * index:4 * index + 4]
    names = ("none", "--overlap identical", "--map", "both")
    for time, peak, options in zip(times, kib, names):
        print("| %s | %s | %s | %.2f x | %s | %s |" % (
            {"w2": "W2", "many": "1 million directives"}[workload], options,
            ms(time), time / times[0], mib(peak), mib(peak - kib[0])))
PY
