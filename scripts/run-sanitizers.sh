#!/usr/bin/env bash
# Sanitizer builds of the engine's tests, each in its own build folder:
#   realtime  clang's RealtimeSanitizer over the concurrency stress test: processBlock must never block
#             or allocate on any path
#   thread    ThreadSanitizer over the concurrency stress test (20 s)
#   address   AddressSanitizer + UndefinedBehaviorSanitizer over the whole unit test suite, including the
#             plug-in validator hosting the instrumented VST3 and LV2 builds (its editor checks need a
#             DISPLAY; scripts/run-tests.sh provides one) and the fuzz targets' seed corpora; built with
#             clang, it also holds the fuzz targets that scripts/run-fuzzers.sh runs
# Usage: scripts/run-sanitizers.sh [realtime|thread|address ...]   (default: all three)
set -euo pipefail
# Names in the sanitizers' stack traces (clang 22 comes without a symbolizer of its own).
[ -x /usr/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer
cd "$(dirname "$0")/.."
jobs="${JOBS:-2}"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(realtime thread address)

configure() { # preset build-dir: the sanitizer builds are configured in CMakePresets.json
    cmake --preset "$1" > "$2.configure.log" 2>&1 || { cat "$2.configure.log"; exit 1; }
}

for kind in "${kinds[@]}"; do
    echo "== $kind sanitizer"
    case "$kind" in
        realtime)
            configure rtsan build-rtsan
            cmake --build build-rtsan -j"$jobs" --target VantreelStressTests > build-rtsan.log 2>&1 || { tail -50 build-rtsan.log; exit 1; }
            RTSAN_OPTIONS=halt_on_error=true VANTREEL_STRESS_SECONDS="${RTSAN_SECONDS:-10}" \
                build-rtsan/tests/VantreelStressTests
            ;;
        thread)
            configure tsan build-tsan
            cmake --build build-tsan -j"$jobs" --target VantreelStressTests > build-tsan.log 2>&1 || { tail -50 build-tsan.log; exit 1; }
            TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" VANTREEL_STRESS_SECONDS="${TSAN_SECONDS:-20}" \
                build-tsan/tests/VantreelStressTests
            ;;
        address)
            # clang, so that the same build also holds the fuzz targets (scripts/run-fuzzers.sh).
            configure asan build-asan
            cmake --build build-asan -j"$jobs" > build-asan.log 2>&1 || { tail -50 build-asan.log; exit 1; }
            ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
                VANTREEL_STRESS_SECONDS=5 VANTREEL_POWER_CUT_RUNS="${ASAN_POWER_CUT_RUNS:-60}" \
                ctest --preset asan
            ;;
        *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
    esac
done
