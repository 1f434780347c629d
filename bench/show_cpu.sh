#!/usr/bin/env bash
# CPU of zevo running an Auto show with a one-second delay over a directory of
# many small screen files, on the terminal host in an 80 x 25 tmux pane.
#
# Makes a directory of FILES files (default 50000; dated an hour back, as a
# collection that is not being changed), starts zevo in it, chooses Auto with
# a delay of 1, lets the show settle, then measures the run time of all its
# threads (/proc/<pid>/task/*/schedstat) over SHOW_SECONDS (default 20).
# Compare two builds by running the script with each.
#
# Usage: bench/show_cpu.sh [ZEVO [FILES]]
#   ZEVO defaults to build/release/apps/zevo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zevo=$(realpath "${1:-$root/build/release/apps/zevo}")
files=${2:-50000}
seconds=${SHOW_SECONDS:-20}
if ! command -v tmux >/dev/null 2>&1; then
  echo "show_cpu: tmux is not installed, skipped"
  exit 0
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/zvshow.XXXXXX")
sock="zvshow$$"
tm() { env -u TMUX tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# A small picture: a coloured line and a few glyphs.
picture=$'\e[0;1;33;44mA picture of the show\e[0m \xb0\xb1\xb2\xdb\r\n'
(cd "$dir" && for ((i = 0; i < files; i++)); do
  printf -v name 'p%06d.ans' "$i"
  printf '%s' "$picture" >"$name"
done)
touch -d '1 hour ago' "$dir"

tm new-session -d -x 80 -y 25 -s t -c "$dir" "exec $zevo"
pid=$(tm display -p -t t '#{pane_pid}')
sleep 2
tm send-keys -t t a
sleep 1
tm send-keys -t t 1 Enter
sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
  echo "show_cpu: zevo ended before it was measured" >&2
  exit 1
fi
read_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{s += $1} END {printf "%d", s}'; }
n0=$(read_ns); t0=$(date +%s.%N)
sleep "$seconds"
n1=$(read_ns); t1=$(date +%s.%N)
shown=$(tm capture-pane -p -t t | grep -o 'Viewing: *[A-Z0-9.]*' | head -1 || true)
awk -v n0="$n0" -v n1="$n1" -v t0="$t0" -v t1="$t1" -v files="$files" -v shown="$shown" 'BEGIN {
  secs = t1 - t0
  printf "show_cpu: %d files: %.3f%% of a core (%.1f ms CPU in %.1f s), last seen \"%s\"\n",
         files, (n1 - n0) / 1e9 / secs * 100, (n1 - n0) / 1e6, secs, shown
}'
