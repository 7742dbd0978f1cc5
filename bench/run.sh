#!/usr/bin/env bash
# Measures nimbrel against its floor and its peers on workloads it makes in a
# temporary folder, and prints the ratios. Not part of the test suite.
#
# usage: bench/run.sh [NIMBREL]   (default: build/nimbrel)
# needs: hyperfine, srecord (srec_cat), GNU time (/usr/bin/time)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
nimbrel=$(realpath "${1:-$here/../build/nimbrel}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_workloads.py" "$work"
runs=${RUNS:-300}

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
  "wc -l w2.auto" >/dev/null

peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
}
w1_kib=$(cd "$work/w1" && peak_kib "$nimbrel" w1.auto nimbrel.bin 0)
small_kib=$(cd "$work/small" && peak_kib "$nimbrel" small.auto nimbrel.bin)

python3 - "$work/w1.json" "$work/w2.json" "$w1_kib" "$small_kib" "$(nproc)" <<'PY'
import json, sys
w1 = [r["median"] for r in json.load(open(sys.argv[1]))["results"]]
w2 = [r["median"] for r in json.load(open(sys.argv[2]))["results"]]
w1_kib, small_kib, cores = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
ms = lambda s: "%.2f ms" % (s * 1000)
print("cores: %s" % cores)
print("| measure | nimbrel | peer | ratio | target |")
print("|---|---|---|---|---|")
print("| W1 vs cat floor | %s | %s | %.2f x | at most 1.5 x |" % (ms(w1[0]), ms(w1[1]), w1[0] / w1[1]))
print("| W1 vs srec_cat | %s | %s | %.1f x faster | at least 15 x faster |" % (ms(w1[0]), ms(w1[2]), w1[2] / w1[0]))
print("| W2 vs wc -l | %s | %s | %.2f x | at most 4 x |" % (ms(w2[0]), ms(w2[1]), w2[0] / w2[1]))
print("| peak memory, W1 | %.1f MiB | | | at most 6 MiB |" % (w1_kib / 1024))
print("| peak memory, small run | %.1f MiB | | | at most 4 MiB |" % (small_kib / 1024))
PY
