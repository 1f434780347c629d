#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing (as root or via sudo).
# Usage: scripts/deps.sh [run|test]
#   run   what building and running the programs needs
#   test  that and what the tests, benchmarks, fuzzing and packaging need (the default)
set -euo pipefail
run_pkgs=(cmake make g++ pkg-config libsdl2-dev zlib1g-dev libpng-dev libbz2-dev liblzma-dev
          libarchive-dev libgif-dev libsndfile1-dev console-data libfreetype-dev fonts-pc)
test_pkgs=(clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
           libvterm-dev tmux dpkg-dev groff-base libansilove-dev xvfb x11-utils
           lintian xterm x11-apps imagemagick fonts-pc-extra ansilove xdotool mlterm
           libarchive-tools unzip libdeflate-dev)
case "${1:-test}" in
  run) pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
