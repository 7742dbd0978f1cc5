#!/usr/bin/env bash
# The two growth sweeps in one table: other text without a directive from
# 1 MiB to 4 GiB (MAX_MIB), against reading every byte of it once; and 1 to
# 1,000,000 directives, against their system calls. Each size's commands
# run side by side in rounds (bench/rounds.cc); the ratio is taken within
# each round. Not part of the test suite.
#
# usage: bench/growth.sh [BUILD]   (default: build; configured with
#                                   -DNIMBREL_BENCHMARKS=ON)
# CORES pins the runs (taskset -c); NIMBREL times another binary; WORK keeps
# the workloads in a folder for the next run; MAX_MIB (4096) is the largest
# text.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
nimbrel=$(realpath "${NIMBREL:-$build/nimbrel}")
max_mib=${MAX_MIB:-4096}
if [[ -n ${WORK:-} ]]; then
  mkdir -p "$WORK"
  work=$(realpath "$WORK")
else
  work=$(mktemp -d)
fi
results=$(mktemp -d)
trap 'rm -rf "$results"; [[ -n ${WORK:-} ]] || rm -rf "$work"' EXIT
pin=()
[[ -z ${CORES:-} ]] || pin=(taskset -c "$CORES")

python3 - "$work" "$max_mib" <<'PY'
import os, sys
work, max_mib = sys.argv[1], int(sys.argv[2])
line = b"echo building module 1 of the demo; local load x\n"
mib = (line * (1024 * 1024 // len(line) + 1))[:1024 * 1024]
size = 1
while size <= max_mib:
    path = os.path.join(work, "text_%d.auto" % size)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            for _ in range(size):
                f.write(mib)
    size *= 4
with open(os.path.join(work, "x16.bin"), "wb") as f:
    f.write(bytes(range(16)))
count = 1
while count <= 1000000:
    path = os.path.join(work, "directives_%d.auto" % count)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(b"local dload x16.bin 80090000\n" * count)
    count *= 10
PY

cd "$work"
size=1
while ((size <= max_mib)); do
  rounds=$((size <= 64 ? 100 : size <= 1024 ? 10 : 4))
  "${pin[@]}" "$build/bench/rounds" 1 "$rounds" "$nimbrel" "text_$size.auto" out.bin 0 \
    -- "$build/bench/touch_floor" "text_$size.auto" >"$results/text_$size"
  size=$((size * 4))
done
count=1
while ((count <= 1000000)); do
  rounds=$((count <= 10000 ? 100 : count <= 100000 ? 10 : 4))
  auto=directives_$count.auto
  length=$("$nimbrel" "$auto" out.bin >/dev/null; wc -c <out.bin)
  progress=$("$nimbrel" "$auto" out.bin | wc -c)
  "${pin[@]}" "$build/bench/rounds" 1 "$rounds" "$nimbrel" "$auto" out.bin \
    -- "$build/bench/run_floor" "$auto" x16.bin "$count" floor.bin "$length" "$progress" \
    >"$results/directives_$count"
  count=$((count * 10))
done

python3 - "$results" "$max_mib" "${CORES:-any}" <<'PY'
import os, statistics, sys
results, max_mib, pinned = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def measure(name):
    rounds = {}
    for line in open(os.path.join(results, name)):
        r, c, s, _ = line.split()
        rounds.setdefault(int(r), {})[int(c)] = float(s)
    rounds = list(rounds.values())
    ratios = sorted(r[0] / r[1] for r in rounds)
    q = (statistics.quantiles(ratios, n=4, method="inclusive") if len(ratios) > 1
         else [ratios[0]] * 3)
    return (statistics.median(r[0] for r in rounds), statistics.median(r[1] for r in rounds),
            statistics.median(ratios), q[0], q[2])
print("runs pinned to: %s" % pinned)
print("| workload | nimbrel | floor | ratio: median (middle half) | nimbrel per unit |")
print("|---|---|---|---|---|")
size = 1
while size <= max_mib:
    ours, floor, ratio, low, high = measure("text_%d" % size)
    print("| %d MiB of text, vs reading every byte | %.2f ms | %.2f ms | %.3f x (%.3f-%.3f) | %.1f us/MiB |"
          % (size, ours * 1e3, floor * 1e3, ratio, low, high, ours / size * 1e6))
    size *= 4
count = 1
while count <= 1000000:
    ours, floor, ratio, low, high = measure("directives_%d" % count)
    print("| %d directives, vs their system calls | %.2f ms | %.2f ms | %.3f x (%.3f-%.3f) | %.2f us/directive |"
          % (count, ours * 1e3, floor * 1e3, ratio, low, high, ours / count * 1e6))
    count *= 10
PY
