#!/usr/bin/env bash
# Idle CPU of a program that waits for a key on the terminal host.
#
# Runs the program in an 80 x 25 tmux pane, waits until it is up, then reads
# its user + system CPU time over a few seconds: utime + stime from
# /proc/<pid>/stat (clock ticks) and, finer, the run time in nanoseconds of all
# its threads from /proc/<pid>/task/*/schedstat; and its voluntary context
# switches (how often it woke up). The requirement: under 1% of a core.
#
# Usage: bench/idle_cpu.sh [PROGRAM [ARGS...]]
#   default PROGRAM: build/release/bin/termhost_echo (the terminal host's test
#   program, which sits in KbdRead); termhost_echo without arguments is run
#   once plain and once with a blinking cell on screen (woken for each blink
#   phase). The program must take --pidfile=PATH (write its process id there
#   once it is up).
#   SECONDS=5 by default (environment variable IDLE_SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${IDLE_SECONDS:-5}
if ! command -v tmux >/dev/null 2>&1; then
  echo "idle_cpu: tmux is not installed, skipped"
  exit 0
fi

prog=""
if [ $# -gt 0 ]; then
  prog=$1
else
  for p in build/release/bin/termhost_echo build/*/bin/termhost_echo; do
    [ -x "$p" ] && { prog=$p; break; }
  done
  if [ -z "$prog" ]; then
    echo "idle_cpu: no termhost_echo built (cmake -DZV_BENCH=ON or -DZV_TESTS=ON)" >&2
    exit 1
  fi
fi
if [ $# -le 1 ] && [ "$(basename "$prog")" = termhost_echo ]; then
  runs=("$prog" "$prog --blink")
else
  runs=("$*")
fi

hz=$(getconf CLK_TCK)
status=0
for cmd in "${runs[@]}"; do
  sock="zvidle$$"
  dir=$(mktemp -d)
  tm() { env -u TMUX tmux -L "$sock" -f /dev/null "$@"; }
  tm new-session -d -x 80 -y 25 -s t "$cmd --pidfile=$dir/pid; sleep 600"
  for _ in $(seq 200); do
    [ -s "$dir/pid" ] && break
    sleep 0.05
  done
  if [ ! -s "$dir/pid" ]; then
    echo "idle_cpu: $cmd did not start" >&2
    tm kill-server || true
    rm -rf "$dir"
    exit 1
  fi
  pid=$(cat "$dir/pid")
  sleep 0.5  # let start-up settle
  read_cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  read_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{s += $1} END {printf "%d", s}'; }
  read_wakeups() {
    local sum=0
    for t in /proc/"$pid"/task/*/status; do
      sum=$((sum + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$t")))
    done
    echo $sum
  }
  cpu0=$(read_cpu); ns0=$(read_ns); wake0=$(read_wakeups); t0=$(date +%s.%N)
  sleep "$seconds"
  cpu1=$(read_cpu); ns1=$(read_ns); wake1=$(read_wakeups); t1=$(date +%s.%N)
  tm kill-server || true
  rm -rf "$dir"
  awk -v c0="$cpu0" -v c1="$cpu1" -v n0="$ns0" -v n1="$ns1" -v w0="$wake0" -v w1="$wake1" \
      -v t0="$t0" -v t1="$t1" -v hz="$hz" -v cmd="$cmd" 'BEGIN {
    secs = t1 - t0
    pct = (n1 - n0) / 1e9 / secs * 100
    printf "idle_cpu: %-40s %7.4f%% of a core (%.2f ms CPU in %.1f s; %d clock ticks), %.1f wake-ups/s\n",
           cmd, pct, (n1 - n0) / 1e6, secs, c1 - c0, (w1 - w0) / secs
    exit pct < 1.0 ? 0 : 1
  }' || status=1
done
exit $status
