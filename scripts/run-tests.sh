#!/usr/bin/env bash
# Installs what the tests need (Debian packages), builds everything in build/ and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"

scripts/install-deps.sh test
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DVANTREEL_BUILD_TESTS=ON -DVANTREEL_BUILD_BENCHMARKS=ON -DVANTREEL_BUILD_TOOLS=ON
cmake --build "$build_dir" -j"$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure
