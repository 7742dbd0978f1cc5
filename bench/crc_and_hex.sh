#!/usr/bin/env bash
# What --crc32 and --hex cost on a full 2 MiB section: sixteen data files
# of 128 KiB that fill the RAM, grabbed from 0. Measured side by side in
# rounds (bench/rounds.cc): the plain run, --crc32, --hex, another build's
# plain run when OLD_NIMBREL names it, and the floor's copy of the 2 MiB
# once and twice, whose difference is the time of writing the raw output
# once more. Not part of the test suite.
#
# usage: bench/crc_and_hex.sh [BUILD]   (default: build; configured with
#                                        -DNIMBREL_BENCHMARKS=ON)
# RUNS sets the rounds (300); CORES, the cores that the runs are pinned to
# (taskset -c; none by default); NIMBREL, the binary to time
# (BUILD/nimbrel); OLD_NIMBREL, another build's, to hold the plain run to.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
nimbrel=$(realpath "${NIMBREL:-$build/nimbrel}")
old=${OLD_NIMBREL:+$(realpath "$OLD_NIMBREL")}
runs=${RUNS:-300}
pin=()
[[ -z ${CORES:-} ]] || pin=(taskset -c "$CORES")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import random
random.seed(37)
with open("full.auto", "w") as auto:
    for i in range(16):
        with open("f%02d.bin" % i, "wb") as f:
            f.write(random.randbytes(0x20000))
        auto.write("local dload f%02d.bin %08x\r\n" % (i, 0x80000000 + i * 0x20000))
PY
files=$(ls f??.bin | tr '\n' ' ')
commands=("$nimbrel" full.auto plain.bin 0
          -- "$nimbrel" --crc32 full.auto crc.bin 0
          -- "$nimbrel" --hex full.hex full.auto hex.bin 0
          -- "$build/bench/copy_floor" once.bin $files
          -- "$build/bench/copy_floor" twice.bin $files $files)
[[ -z $old ]] || commands+=(-- "$old" full.auto old.bin 0)
"${pin[@]}" "$build/bench/rounds" 30 "$runs" "${commands[@]}" > rounds.txt
cmp plain.bin crc.bin
cmp plain.bin once.bin
[[ -z $old ]] || cmp plain.bin old.bin

python3 - "$runs" "${CORES:-any}" "$([[ -n $old ]] && echo yes)" <<'PY'
import statistics, sys
runs, cores, old = sys.argv[1], sys.argv[2], sys.argv[3] == "yes"
rounds = {}
for line in open("rounds.txt"):
    number, command, seconds, _ = line.split()
    rounds.setdefault(int(number), {})[int(command)] = float(seconds)
rounds = list(rounds.values())

def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], statistics.median(values), q[2]

def row(what, values, unit, target):
    low, mid, high = quartiles(values)
    print("| %s | %.3f %s (%.3f-%.3f) | %s |" % (what, mid, unit, low, high, target))

print("%s rounds, cores %s; medians, with the middle half of the rounds" % (runs, cores))
print()
print("| measure | median (middle half) | target |")
print("|---|---|---|")
for command, what in ((0, "plain run"), (1, "--crc32"), (2, "--hex"),
                      (3, "floor: the 2 MiB copied once"), (4, "floor: copied twice")):
    row(what + ", time", [r[command] * 1000 for r in rounds], "ms", "")
if old:
    row("plain run / the other build's", [r[0] / r[5] for r in rounds], "x", "1")
row("--crc32 / plain run", [r[1] / r[0] for r in rounds], "x", "at most 1.05")
row("--hex less the plain run", [(r[2] - r[0]) * 1000 for r in rounds], "ms",
    "at most the next row")
row("the floor's second copy", [(r[4] - r[3]) * 1000 for r in rounds], "ms", "")
row("--hex's cost / the second copy's",
    [(r[2] - r[0]) / (r[4] - r[3]) for r in rounds], "x", "at most 1")
PY
