#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and run (as root or via sudo).
set -euo pipefail
pkgs=(cmake make g++ clang clang-format libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev
      libbenchmark-dev libvterm-dev libsdl2-dev tmux
      zlib1g-dev libpng-dev console-data libansilove-dev)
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
