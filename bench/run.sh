#!/usr/bin/env bash
# Measures nimbrel against its floors and its peers on workloads it makes in
# a temporary folder, and prints the figures. Not part of the test suite.
#
# usage: bench/run.sh [BUILD]   (default: build; configured with
#                                -DNIMBREL_BENCHMARKS=ON)
# needs: srecord (srec_cat), GNU time (/usr/bin/time), taskset (util-linux)
#
# Each measure runs its commands side by side in rounds (bench/rounds.cc),
# one run of each a round, and takes each ratio within its round: the
# figures are the median ratio and the middle half of the rounds' ratios.
# The auto texts of W2, the million directives and the 1 GiB text are
# measured in each state the page cache may hold them in: written in one
# write, in 1 MB pieces, in 4 KiB pieces, and evicted and read back.
# RUNS sets the rounds of each short measure (300), LONG_RUNS those of the
# million directives and of the 1 GiB text (10); CORES, the cores that the
# runs are pinned to (taskset -c; none by default); NIMBREL, the binary to
# time (BUILD/nimbrel), to hold another build to the same floors; WORK, a
# folder whose workloads an earlier run made, kept, instead of a new one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
nimbrel=$(realpath "${NIMBREL:-$build/nimbrel}")
run_floor=$build/bench/run_floor
if [[ -n ${WORK:-} ]]; then
  work=$(realpath "$WORK")
  [[ -d $work/w1 ]] || python3 "$here/make_workloads.py" "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  python3 "$here/make_workloads.py" "$work"
fi
results=$(mktemp -d)
trap 'rm -rf "$results"; [[ -n ${WORK:-} ]] || rm -rf "$work"' EXIT
runs=${RUNS:-300}
long_runs=${LONG_RUNS:-10}
pin=()
[[ -z ${CORES:-} ]] || pin=(taskset -c "$CORES")

# rounds NAME WARMUP ROUNDS COMMAND... -- COMMAND...: one line a run in
# $results/NAME.
rounds() {
  local name=$1
  shift
  "${pin[@]}" "$build/bench/rounds" "$@" >"$results/$name"
}

# The in-process measures' repetitions are interleaved too.
median_scan_rates=$("${pin[@]}" "$build/bench/scan_benchmark" --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c '
import json, sys
rates = {b["run_name"]: b["bytes_per_second"] for b in json.load(sys.stdin)["benchmarks"]
         if b.get("aggregate_name") == "median"}
print(rates["BM_ScanLargeAutoText"], rates["BM_CountLineFeeds"], rates["BM_TouchEveryByte"],
      rates["BM_ScanLargeAutoTextRead"], rates["BM_KeywordSearchAlone"],
      rates["BM_LoadAsTheFilterDoes"])')

# The run's progress, in bytes, and its output's length: what its floor
# writes.
progress() { "$nimbrel" "$@" | wc -c; }
length() { "$nimbrel" "$@" >/dev/null; wc -c <nimbrel.bin; }

cd "$work/w1"
cats=$(ls f??.bin | tr '\n' ' ')
# shellcheck disable=SC2086
rounds w1 30 "$runs" "$nimbrel" w1.auto nimbrel.bin 0 \
  -- sh -c "exec cat $cats> cat.bin" \
  -- "$build/bench/copy_floor" copy.bin $cats \
  -- srec_cat $(cat srec_cat.args) -o srec.bin -binary
cmp nimbrel.bin cat.bin
cmp nimbrel.bin copy.bin
cmp nimbrel.bin srec.bin

# The auto texts are measured in each state that the page cache may hold
# them in (bench/page_cache_state.py), the state last made first.
states="one mb 4k evicted"
state() { python3 "$here/page_cache_state.py" "$1" "$2"; }

cd "$work/w2"
for s in $states; do
  state w2.auto "$s"
  rounds "w2_$s" 10 "$runs" "$nimbrel" w2.auto nimbrel.bin 0 \
    -- "$run_floor" w2.auto x16.bin 1000 floor.bin "$(length w2.auto nimbrel.bin 0)" \
       "$(progress w2.auto nimbrel.bin 0)" \
    -- wc -l w2.auto
done

cd "$work/small"
rounds small 30 "$runs" "$nimbrel" small.auto nimbrel.bin \
  -- "$run_floor" small.auto s.bin 1 floor.bin "$(length small.auto nimbrel.bin)" \
     "$(progress small.auto nimbrel.bin)"

cd "$work/many"
for s in $states; do
  state many.auto "$s"
  rounds "many_$s" 1 "$long_runs" "$nimbrel" many.auto nimbrel.bin \
    -- "$run_floor" many.auto x16.bin 1000000 floor.bin "$(length many.auto nimbrel.bin)" \
       "$(progress many.auto nimbrel.bin)"
done

cd "$work/long"
for s in $states; do
  state long.auto "$s"
  rounds "long_$s" 2 "$long_runs" "$nimbrel" long.auto nimbrel.bin 0 \
    -- "$build/bench/touch_floor" long.auto \
    -- "$build/bench/read_floor" long.auto
done

peak_kib() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

# What the options cost: W2 (no overlaps) and the million directives (each
# one over the one before, byte for byte the same, which --overlap identical
# lets pass), without the options, with the overlap check, the map, both,
# and the fill, the limit and the summary together.
options_kib=()
for workload in "w2 w2.auto nimbrel.bin 0" "many many.auto nimbrel.bin"; do
  set -- $workload
  folder=$1
  shift
  cd "$work/$folder"
  count=$runs
  [ "$folder" = many ] && count=$long_runs
  rounds "${folder}_options" 1 "$count" "$nimbrel" "$@" \
    -- "$nimbrel" --overlap identical "$@" \
    -- "$nimbrel" --map map.json "$@" \
    -- "$nimbrel" --overlap identical --map map.json "$@" \
    -- "$nimbrel" --fill ff --limit 200000 --summary "$@"
  for options in "" "--overlap identical" "--map map.json" "--overlap identical --map map.json" \
                 "--fill ff --limit 200000 --summary"; do
    # shellcheck disable=SC2086
    options_kib+=("$(peak_kib "$nimbrel" $options "$@")")
  done
done
# What the declared inputs' options cost: W1 and the million directives
# with --inputs, --declared (a list of every data file and one more) and
# --unused-inputs, against the run without them; and W2 listed
# (--list-inputs), which scans it and loads nothing, against a run of it.
cd "$work/w1"
{ ls f??.bin; echo unused.bin; } > declared
rounds w1_inputs 30 "$runs" "$nimbrel" w1.auto nimbrel.bin 0 \
  -- "$nimbrel" --inputs inputs --declared declared --unused-inputs unused \
     w1.auto nimbrel.bin 0
cd "$work/many"
printf 'x16.bin\nunused.bin\n' > declared
rounds many_inputs 1 "$long_runs" "$nimbrel" many.auto nimbrel.bin \
  -- "$nimbrel" --inputs inputs --declared declared --unused-inputs unused \
     many.auto nimbrel.bin
cd "$work/w2"
rounds w2_listed 10 "$runs" "$nimbrel" --list-inputs w2.auto \
  -- "$nimbrel" w2.auto nimbrel.bin 0

w1_kib=$(cd "$work/w1" && peak_kib "$nimbrel" w1.auto nimbrel.bin 0)
w2_kib=$(cd "$work/w2" && peak_kib "$nimbrel" w2.auto nimbrel.bin 0)
small_kib=$(cd "$work/small" && peak_kib "$nimbrel" small.auto nimbrel.bin)
long_kib=$(cd "$work/long" && peak_kib "$nimbrel" long.auto nimbrel.bin 0)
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

python3 - "$results" "$work" "$median_scan_rates" "$w1_kib" "$w2_kib" "$small_kib" "$long_kib" \
  "$many_kib" "$name_kib" "$piped_kib" \
  "$(nproc)" "${CORES:-any}" "${options_kib[*]}" <<'PY'
import os, statistics, sys
results, work = sys.argv[1:3]
scan, memchr, touch, scan_read, search, filter_loads = (
    float(x) for x in sys.argv[3].split())
w1_kib, w2_kib, small_kib, long_kib, many_kib, name_kib, piped_kib = (
    int(x) for x in sys.argv[4:11])
cores, pinned = sys.argv[11:13]
options_kib = [int(x) for x in sys.argv[13].split()]

def load(name):
    """Each round's (seconds, faults) by command number."""
    rounds = {}
    for line in open(os.path.join(results, name)):
        r, c, s, faults = line.split()
        rounds.setdefault(int(r), {})[int(c)] = (float(s), int(faults))
    return [rounds[r] for r in sorted(rounds)]

def quartiles(values):
    if len(values) < 2:
        return values[0], values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]

states = {"one": "one write", "mb": "1 MB pieces", "4k": "4 KiB pieces",
          "evicted": "evicted and read back"}
measures = {n: load(n) for n in ["w1", "small", "w2_options", "many_options",
                                  "w1_inputs", "many_inputs", "w2_listed"] +
            ["%s_%s" % (w, s) for w in ("w2", "many", "long") for s in states]}
ms = lambda s: "%.2f ms" % (s * 1000)
mib = lambda kib: "%.1f MiB" % (kib / 1024)

def times(name, command):
    return statistics.median(r[command][0] for r in measures[name])

def row(measure, name, floor, target, faster=False):
    ratios = [(r[floor][0] / r[0][0]) if faster else (r[0][0] / r[floor][0])
              for r in measures[name]]
    low, mid, high = quartiles(ratios)
    what = "x faster" if faster else "x"
    print("| %s | %s | %s | %.3f %s (%.3f-%.3f) | %s |" % (
        measure, ms(times(name, 0)), ms(times(name, floor)), mid, what, low, high, target))

print("cores: %s, runs pinned to: %s" % (cores, pinned))
print("| measure | nimbrel | floor or peer | ratio: median (middle half of the rounds) | target |")
print("|---|---|---|---|---|")
print("| scan in place vs touching every byte | %.2f GB/s | %.2f GB/s | %.2f x as fast | at least 0.7 x |" % (scan / 1e9, touch / 1e9, scan / touch))
print("| the keyword search alone vs touching every byte | %.2f GB/s | %.2f GB/s | %.2f x as fast | |" % (search / 1e9, touch / 1e9, search / touch))
print("| the loads alone of the forms that load each byte twice vs touching every byte | %.2f GB/s | %.2f GB/s | %.2f x as fast | |" % (filter_loads / 1e9, touch / 1e9, filter_loads / touch))
print("| scan read in pieces vs memchr line count | %.2f GB/s | %.2f GB/s | %.2f x as fast | at least 0.8 x |" % (scan_read / 1e9, memchr / 1e9, scan_read / memchr))
row("W1 vs sh -c 'exec cat ...'", "w1", 1, "at most 0.9 x")
row("W1 vs the static copy", "w1", 2, "at most 1.25 x")
row("W1 vs srec_cat", "w1", 3, "at least 15 x faster", faster=True)
for s, state in states.items():
    row("W2 vs its floor, %s" % state, "w2_" + s, 1, "at most 1.05 x")
    row("W2 vs wc -l, %s" % state, "w2_" + s, 2, "at most 4 x")
row("small run vs its system calls", "small", 1, "at most 1.05 x")
for s, state in states.items():
    row("1 million directives vs their system calls, %s" % state, "many_" + s, 1,
        "at most 1.1 x")
for s, state in states.items():
    row("1 GiB text file vs a read() loop that reads every byte, %s" % state,
        "long_" + s, 1, "at most 1.05 x")
    row("1 GiB text file vs a bare read() loop, %s" % state, "long_" + s, 2, "")
    print("| page faults, 1 GiB text file, %s | %d | %d (read every byte) | | |" % (
        state, statistics.median(r[0][1] for r in measures["long_" + s]),
        statistics.median(r[1][1] for r in measures["long_" + s])))
ten_million = os.path.getsize(os.path.join(work, "memory", "ten_million.auto"))
name = os.path.getsize(os.path.join(work, "memory", "long_name.auto"))
print("| peak memory, W1 | %s | | | at most 4 MiB |" % mib(w1_kib))
print("| peak memory, W2 | %s | | | at most 4 MiB |" % mib(w2_kib))
print("| peak memory, small run | %s | | | at most 2 MiB |" % mib(small_kib))
print("| peak memory, 1 GiB text file | %s | | | at most 4 MiB |" % mib(long_kib))
print("| peak memory, 1 GiB text piped | %s | | | at most 4 MiB |" % mib(piped_kib))
print("| peak memory, 10 million directives | %s | file %s | %.2f x the file | file + 4 MiB |" % (mib(many_kib), mib(ten_million / 1024), many_kib * 1024 / ten_million))
print("| peak memory, a 200 MB name | %s | file %s | %.2f x the file | 1.25 x file + 4 MiB |" % (mib(name_kib), mib(name / 1024), name_kib * 1024 / name))
print()
print("| workload | options | time | ratio to no option: median (middle half) | peak memory | more than no option |")
print("|---|---|---|---|---|---|")
for index, workload in enumerate(("w2", "many")):
    name = workload + "_options"
    kib = options_kib[5 * index:5 * index + 5]
    for command, options in enumerate(("none", "--overlap identical", "--map", "both",
                                       "--fill, --limit and --summary")):
        low, mid, high = quartiles([r[command][0] / r[0][0] for r in measures[name]])
        print("| %s | %s | %s | %.3f x (%.3f-%.3f) | %s | %s |" % (
            {"w2": "W2", "many": "1 million directives"}[workload], options,
            ms(times(name, command)), mid, low, high, mib(kib[command]),
            mib(kib[command] - kib[0])))
print()
print("| measure | with | without | ratio: median (middle half of the rounds) | target |")
print("|---|---|---|---|---|")
for name, what in (("w1_inputs", "W1, --inputs, --declared and --unused-inputs"),
                   ("many_inputs", "1 million directives, the same three")):
    low, mid, high = quartiles([r[1][0] / r[0][0] for r in measures[name]])
    print("| %s | %s | %s | %.3f x (%.3f-%.3f) | at most 1.05 x |" % (
        what, ms(times(name, 1)), ms(times(name, 0)), mid, low, high))
low, mid, high = quartiles([r[0][0] / r[1][0] for r in measures["w2_listed"]])
print("| W2 --list-inputs vs a run of it | %s | %s | %.3f x (%.3f-%.3f) | at most 1.05 x |" % (
    ms(times("w2_listed", 0)), ms(times("w2_listed", 1)), mid, low, high))
PY
