#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a normal build with warnings as errors, and a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Checks installing and the Debian package. Also
# builds the fuzz targets and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

# The code stays formatted with the root .clang-format.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
fi

cmake -S . -B build/release -DZV_WERROR=ON -DZV_TESTS=ON -DZV_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"
# Installing and the Debian package (cmake --install, cpack -G DEB).
scripts/check_package.sh build/release

cmake -S . -B build/asan -DZV_WERROR=ON -DZV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DZV_FUZZ=ON -DZV_TESTS=OFF -DZV_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build/fuzz -j"$jobs"
  # The first sanitizer report stops a target; its output is shown when it fails.
  # Inputs that crash, leak or run slow are kept in the build, never in the tree.
  artifacts=build/fuzz/artifacts
  mkdir -p "$artifacts"
  fuzz_log=$(mktemp)
  for f in build/fuzz/fuzz/*_fuzz; do
    [ -x "$f" ] || continue
    echo "smoke-running $f"
    mkdir -p "$artifacts/$(basename "$f")"
    if ! ASAN_OPTIONS=halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$f" -runs=20000 -max_total_time=120 -max_len=4096 \
        -artifact_prefix="$artifacts/$(basename "$f")/" >"$fuzz_log" 2>&1; then
      echo "fuzz target $f failed:"
      cat "$fuzz_log"
      rm -f "$fuzz_log"
      exit 1
    fi
  done
  rm -f "$fuzz_log"
fi
