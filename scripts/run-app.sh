#!/usr/bin/env bash
# Installs what the app needs (Debian packages), builds it in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"

scripts/install-deps.sh run
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DVANTREEL_BUILD_TESTS=OFF -DVANTREEL_BUILD_BENCHMARKS=OFF -DVANTREEL_BUILD_TOOLS=OFF
cmake --build "$build_dir" -j"$(nproc)" --target VantreelSamplerRado_Standalone
exec "$build_dir/VantreelSamplerRado_artefacts/Release/Standalone/Vantreel Sampler Rado"
