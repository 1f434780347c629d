#!/usr/bin/env bash
# Installs what is missing, builds, and starts zevo on the bundled samples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target zevo brisvane
cd samples
exec ../build/release/slideshow/zevo "$@"
