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
fuzz_one() { # target: runs it for $seconds, leaves its exit status in its log folder
    local target=$1
    local corpus="$build/fuzz-corpus/$target" findings="$build/fuzz-findings/$target" log="$build/fuzz-$target.log"
    rm -rf "$corpus" "$findings"
    mkdir -p "$corpus" "$findings"
    # New inputs go to the scratch corpus; the repository's seeds are only read.
    "$build/fuzz/$target" -max_total_time="$seconds" -seed="${FUZZ_SEED:-0}" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" "$corpus" "tests/fuzz/corpus/$target" > "$log" 2>&1
    echo $? > "$findings.status"
}

# Each fuzzer is one process: as many run at once as there are cores, each for the full time.
targets=(FuzzState FuzzSettingsFile FuzzAutosampleInput FuzzBaseName)
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    echo "== fuzzing $target for $seconds s"
    fuzz_one "$target" &
    running=$((running + 1))
done
wait || true

status=0
summary=()
for target in "${targets[@]}"; do
    log="$build/fuzz-$target.log"
    findings="$build/fuzz-findings/$target"
    if [ "$(cat "$findings.status" 2> /dev/null)" = 0 ]; then
        result=ok
    else
        result=FINDING
        status=1
        echo "== $target found:"
        tail -40 "$log"
        ls -1 "$findings"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    summary+=("$(printf '%-22s %6s s %10s runs %8s exec/s  corpus %5s  %s' "$target" "$seconds" "${runs:-?}" \
        "${rate:-?}" "$(ls "$build/fuzz-corpus/$target" | wc -l)" "$result")")
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$status"
