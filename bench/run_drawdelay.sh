#!/usr/bin/env bash
# Measures the drawing of a 4,000-byte file at 1 ms a byte on the terminal
# host (in a pseudo-terminal made by script(1)), a few times, and prints the
# figures. Build first: cmake -DZV_BENCH=ON ... --target drawdelay_bench
set -euo pipefail
bin=${1:-build/release/bin/drawdelay_bench}
runs=${RUNS:-3}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "bytes delay_ms expected_ms measured_ms error_%"
for _ in $(seq "$runs"); do
  TERM=xterm-256color script -qec "$bin $out 4000 1" /dev/null >/dev/null
  cat "$out"
done
