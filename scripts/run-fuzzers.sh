#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) in the clang address-sanitizer build (build-asan, shared with
# scripts/run-sanitizers.sh) and runs each for SECONDS, starting from its seed corpus in the repository.
# Fails on any finding: the input that caused it is kept in build-asan/fuzz-findings/<target>/.
# Usage: scripts/run-fuzzers.sh [SECONDS]   (default 60)
# FUZZ_SEED=N starts every target from the same random seed, so that a run can be repeated (the test
# script does so under CI); by default each run takes a new one and explores further.
set -euo pipefail
# Names in the sanitizers' stack traces (clang 22 comes without a symbolizer of its own).
[ -x /usr/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${JOBS:-$(nproc)}"
build=build-asan

scripts/install-deps.sh test
if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q '^VANTREEL_SANITIZE:STRING=address' "$build/CMakeCache.txt"; then
    cmake --preset asan -B "$build" > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" -j"$jobs" --target VantreelFuzzers > "$build.fuzzers.log" 2>&1 ||
    { tail -50 "$build.fuzzers.log"; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export JACK_NO_START_SERVER=1
fuzz_one() { # target: runs it for $seconds, leaves its exit status beside its findings folder
    local target=$1
    local corpus="$build/fuzz-corpus/$target" findings="$build/fuzz-findings/$target" log="$build/fuzz-$target.log"
    local binary="$build/fuzz/$target" rc=0
    rm -rf "$corpus" "$findings"
    mkdir -p "$corpus" "$findings"
    if [ ! -x "$binary" ]; then
        echo "no fuzzer binary $binary" > "$log"
        echo missing > "$findings.status"
        return
    fi
    # New inputs go to the scratch corpus; the repository's seeds are only read. This runs under the
    # script's set -e: a finding (non-zero exit) must not end the subshell before its status is written.
    "$binary" -max_total_time="$seconds" -seed="${FUZZ_SEED:-0}" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" "$corpus" "tests/fuzz/corpus/$target" > "$log" 2>&1 || rc=$?
    echo "$rc" > "$findings.status"
}

# Each fuzzer is one process: as many run at once as there are cores, each for the full time.
targets=(FuzzState FuzzSettingsFile FuzzAutosampleInput FuzzBaseName FuzzRecoveryFolder)
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    echo "== fuzzing $target for $seconds s"
    # The status of an earlier run in a reused build folder must never stand in for this one's.
    rm -f "$build/fuzz-findings/$target.status" "$build/fuzz-$target.log"
    fuzz_one "$target" &
    running=$((running + 1))
done
wait || true

status=0
summary=()
for target in "${targets[@]}"; do
    log="$build/fuzz-$target.log"
    findings="$build/fuzz-findings/$target"
    # Only a status of 0 written by this run is success; none at all (the subshell died) is a finding.
    if [ "$(cat "$findings.status" 2> /dev/null)" = 0 ]; then
        result=ok
    else
        result=FINDING
        status=1
        echo "== $target found:"
        tail -40 "$log" 2> /dev/null || echo "(no log)"
        ls -1 "$findings" 2> /dev/null || true
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2> /dev/null | tail -1 || true)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" 2> /dev/null | tail -1 || true)
    corpus=$(ls "$build/fuzz-corpus/$target" 2> /dev/null | wc -l || true)
    summary+=("$(printf '%-22s %6s s %10s runs %8s exec/s  corpus %5s  %s' "$target" "$seconds" "${runs:-?}" \
        "${rate:-?}" "$corpus" "$result")")
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$status"
