#!/usr/bin/env bash
# Installs what the tests need (Debian packages), builds everything in build/, builds the Windows programs
# in build-windows/ (scripts/build-windows.sh; skip it and the `windows` tests with VANTREEL_SKIP_WINDOWS=1),
# runs the sanitizer builds (scripts/run-sanitizers.sh) and the fuzzers for FUZZ_SECONDS each (default 60,
# scripts/run-fuzzers.sh; skip both with VANTREEL_SKIP_SANITIZERS=1), then all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"

# How long each stage took, printed at the end whether the run passes or fails.
stage_times=()
timed() { # stage-name command...
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@" || { local status=$?; stage_times+=("$(printf '%-24s %4d s (failed)' "$name" $((SECONDS - start)))"); return $status; }
    stage_times+=("$(printf '%-24s %4d s' "$name" $((SECONDS - start)))")
}
print_times() {
    echo "== time per stage"
    printf '%s\n' "${stage_times[@]}"
    printf '%-24s %4d s\n' total "$SECONDS"
}
# Tests that skipped for want of data, a tool or a display (only allowed off CI, where they fail): ctest
# counts a skip as no failure, so they are listed last, where they cannot scroll away.
junit_file="$(realpath -m "$build_dir")/ctest-results.xml"
rm -f "$junit_file"
print_not_run() {
    [ -f "$junit_file" ] || return 0
    /usr/bin/python3 - "$junit_file" << 'PY'
import re, sys, xml.etree.ElementTree as ET
skipped = []
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") in ("notrun", "disabled") or case.find("skipped") is not None:
        out = case.findtext("system-out") or ""
        why = re.search(r"Skipped\n(.+)", out)
        skipped.append("%s: %s" % (case.get("name"), why.group(1).strip() if why else "did not run"))
if skipped:
    print("== did not run (%d)" % len(skipped))
    print("\n".join(skipped))
PY
}
on_exit() {
    print_not_run || true
    print_times
}
trap on_exit EXIT

timed install-deps scripts/install-deps.sh test
windows_build=
if [ "${VANTREEL_SKIP_WINDOWS:-0}" != 1 ]; then
    windows_build="${WINDOWS_BUILD_DIR:-build-windows}"
    timed windows-build env WINDOWS_BUILD_DIR="$windows_build" scripts/build-windows.sh --tests
fi
timed linux-configure cmake --preset release -B "$build_dir" -DVANTREEL_WINDOWS_BUILD="$windows_build"
timed linux-build cmake --build "$build_dir" -j"$(nproc)"

# The editor's warning-box tests and the hosted plug-in editors (in this build and in the address
# sanitizer's) open real windows: without a display, give them a virtual one and stop it again by its
# process id. The end-to-end tests start their own.
xvfb_pid=
if [ -z "${DISPLAY:-}" ] && command -v Xvfb > /dev/null; then
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
    xvfb_pid=$!
    trap 'on_exit; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null; wait "$xvfb_pid" 2> /dev/null || true' EXIT
    # Xvfb can take seconds to come up on a loaded machine; a display it never reports fails here,
    # rather than as editor tests without one.
    for _ in $(seq 600); do [ -s "$display_file" ] && break; sleep 0.1; done
    display_number=$(head -1 "$display_file")
    rm -f "$display_file"
    [[ "$display_number" =~ ^[0-9]+$ ]] || { echo "Xvfb reported no display within 60 s" >&2; exit 1; }
    export DISPLAY=":$display_number"
fi

if [ "${VANTREEL_SKIP_SANITIZERS:-0}" != 1 ]; then
    for kind in realtime thread address; do
        timed "sanitizer-$kind" env JOBS="$(nproc)" scripts/run-sanitizers.sh "$kind"
    done
    # In the address sanitizer's build, which the last stage left built.
    # Under CI the fuzzers start from a fixed seed: a finding there is one anybody can repeat, not luck.
    if [ "${CI:-}" = true ]; then export FUZZ_SEED="${FUZZ_SEED:-1}"; fi
    timed fuzzing scripts/run-fuzzers.sh "${FUZZ_SECONDS:-60}"
fi

timed tests ctest --test-dir "$build_dir" --output-on-failure --output-junit "$junit_file"
