#!/usr/bin/env bash
# Installs what is missing for the programs, builds them (no tests, benchmarks
# or fuzz targets), and starts zevo on the bundled samples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=OFF -DZV_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target zevo brisvane
cd samples
exec ../build/release/apps/zevo "$@"
