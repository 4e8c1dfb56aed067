#!/usr/bin/env bash
# Start-up time and idle CPU of the app next to a minimal JUCE standalone app built from the same
# JUCE (bench/minimal-app), both under Xvfb and a JACK dummy server at 48 kHz / 256.
# Usage: bench/startup-idle.sh [BUILD_DIR] [ROUNDS] [EARLIER_APP]   (BUILD_DIR defaults to build)
# EARLIER_APP, an earlier build of the app's executable, is measured in the same rounds for a
# before/after comparison.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(realpath -m "${1:-$root/build}")"
rounds="${2:-5}"
earlier=("${@:3:1}")

cmake -S "$root" --preset app -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target VantreelSamplerRado_Standalone
cmake -S "$root/bench/minimal-app" -B "$build_dir/minimal-app" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir/minimal-app" -j"$(nproc)" --target MinimalApp_Standalone

/usr/bin/python3 "$root/bench/startup_idle.py" \
    "$build_dir/VantreelSamplerRado_artefacts/Release/Standalone/Vantreel Sampler Rado" \
    "$build_dir/minimal-app/MinimalApp_artefacts/Release/Standalone/Minimal App" \
    "$rounds" "${earlier[@]}"
