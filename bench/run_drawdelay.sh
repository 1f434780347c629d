#!/usr/bin/env bash
# Measures the drawing of a 4,000-byte file at 1 ms a byte on the terminal
# host (in a pseudo-terminal made by script(1)), RUNS times (10 by default),
# prints each run and then the spread: minimum, median, maximum and the
# standard deviation of the error. Build first: cmake -DZV_BENCH=ON ...
# --target drawdelay_bench
set -euo pipefail
bin=${1:-build/release/bin/drawdelay_bench}
runs=${RUNS:-10}
out=$(mktemp)
all=$(mktemp)
trap 'rm -f "$out" "$all"' EXIT
echo "bytes delay_ms expected_ms measured_ms error_%"
for _ in $(seq "$runs"); do
  TERM=xterm-256color script -qec "$bin $out 4000 1" /dev/null >/dev/null
  cat "$out" | tee -a "$all"
done
sort -n -k4 "$all" | awk '
  { ms[NR] = $4; err[NR] = $5; sum += $5; sq += $5 * $5 }
  END {
    mean = sum / NR; sd = sqrt(sq / NR - mean * mean)
    med = NR % 2 ? ms[(NR + 1) / 2] : (ms[NR / 2] + ms[NR / 2 + 1]) / 2
    printf "runs %d: min %.1f ms, median %.1f ms, max %.1f ms; error mean %+.3f %%, sd %.3f %%\n",
           NR, ms[1], med, ms[NR], mean, sd
  }'
