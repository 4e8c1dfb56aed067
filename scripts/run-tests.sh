#!/usr/bin/env bash
# Installs what the tests need (Debian packages), builds everything in build/, builds the Windows programs
# in build-windows/ (scripts/build-windows.sh; skip it and the `windows` tests with VANTREEL_SKIP_WINDOWS=1),
# runs the sanitizer builds (scripts/run-sanitizers.sh; skip them with VANTREEL_SKIP_SANITIZERS=1) and
# then all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"

scripts/install-deps.sh test
windows_build=
if [ "${VANTREEL_SKIP_WINDOWS:-0}" != 1 ]; then
    windows_build="${WINDOWS_BUILD_DIR:-build-windows}"
    WINDOWS_BUILD_DIR="$windows_build" scripts/build-windows.sh --tests
fi
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DVANTREEL_BUILD_TESTS=ON -DVANTREEL_BUILD_BENCHMARKS=ON -DVANTREEL_BUILD_TOOLS=ON \
    -DVANTREEL_WINDOWS_BUILD="$windows_build"
cmake --build "$build_dir" -j"$(nproc)"

# The editor's warning-box tests and the hosted plug-in editors (in this build and in the address
# sanitizer's) open real windows: without a display, give them a virtual one and stop it again by its
# process id. The end-to-end tests start their own.
xvfb_pid=
if [ -z "${DISPLAY:-}" ] && command -v Xvfb > /dev/null; then
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -1 "$display_file")"
    rm -f "$display_file"
    trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null; wait "$xvfb_pid" 2> /dev/null || true' EXIT
fi

if [ "${VANTREEL_SKIP_SANITIZERS:-0}" != 1 ]; then
    JOBS="$(nproc)" scripts/run-sanitizers.sh
fi

ctest --test-dir "$build_dir" --output-on-failure
