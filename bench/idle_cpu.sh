#!/usr/bin/env bash
# Idle CPU of a program that waits for a key on the terminal host.
#
# Runs the program in an 80 x 25 tmux pane, lets it settle, then measures its
# CPU time over a few seconds: utime + stime from /proc/<pid>/stat (clock
# ticks) and, finer, the run time in nanoseconds of all its threads from
# /proc/<pid>/task/*/schedstat; and its voluntary context switches (how often
# it woke up). The requirement: under 1% of a core.
#
# Usage: bench/idle_cpu.sh [PROGRAM [ARGS...]]
#   Without arguments: termhost_echo (the terminal host's test program, which
#   sits in KbdRead) from build/release/bin or another build/*/bin, run once
#   plain and once with a blinking cell on screen (woken for each blink phase).
#   With a program: that command, run in the current directory, e.g. a card
#   made from build/release/apps/brisvane, or ../build/release/apps/zevo
#   run from samples/ (waiting in its main menu).
#   IDLE_SECONDS (default 5): how long to measure; IDLE_SETTLE (default 1.5):
#   seconds to wait first (longer for a card whose animation plays first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

seconds=${IDLE_SECONDS:-5}
settle=${IDLE_SETTLE:-1.5}
if ! command -v tmux >/dev/null 2>&1; then
  echo "idle_cpu: tmux is not installed, skipped"
  exit 0
fi

if [ $# -gt 0 ]; then
  runs=("$*")
else
  prog=""
  for p in "$root"/build/release/bin/termhost_echo "$root"/build/*/bin/termhost_echo; do
    [ -x "$p" ] && { prog=$p; break; }
  done
  if [ -z "$prog" ]; then
    echo "idle_cpu: no termhost_echo built (cmake -DZV_BENCH=ON or -DZV_TESTS=ON)" >&2
    exit 1
  fi
  runs=("$prog" "$prog --blink")
fi

hz=$(getconf CLK_TCK)
status=0
i=0
for cmd in "${runs[@]}"; do
  i=$((i + 1))
  sock="zvidle$$_$i"  # a new server each time: the last one may still be going
  tm() { env -u TMUX tmux -L "$sock" -f /dev/null "$@"; }
  # exec: the pane's process is the program itself.
  tm new-session -d -x 80 -y 25 -s t -c "$PWD" "exec $cmd"
  pid=$(tm display -p -t t '#{pane_pid}')
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "idle_cpu: $cmd ended before it was measured" >&2
    tm kill-server 2>/dev/null || true
    exit 1
  fi
  read_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  read_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{s += $1} END {printf "%d", s}'; }
  read_wakeups() {
    cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s}'
  }
  c0=$(read_ticks); n0=$(read_ns); w0=$(read_wakeups); t0=$(date +%s.%N)
  sleep "$seconds"
  c1=$(read_ticks); n1=$(read_ns); w1=$(read_wakeups); t1=$(date +%s.%N)
  tm kill-server 2>/dev/null || true
  awk -v c0="$c0" -v c1="$c1" -v n0="$n0" -v n1="$n1" -v w0="$w0" -v w1="$w1" \
      -v t0="$t0" -v t1="$t1" -v hz="$hz" -v cmd="$cmd" 'BEGIN {
    secs = t1 - t0
    pct = (n1 - n0) / 1e9 / secs * 100
    n = split(cmd, parts, "/"); name = parts[n]
    printf "idle_cpu: %-28s %7.4f%% of a core (%.2f ms CPU in %.1f s; %d clock ticks), %.1f wake-ups/s\n",
           name, pct, (n1 - n0) / 1e6, secs, c1 - c0, (w1 - w0) / secs
    exit pct < 1.0 ? 0 : 1
  }' || status=1
done
exit $status
