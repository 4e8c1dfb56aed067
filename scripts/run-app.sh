#!/usr/bin/env bash
# Installs what the app needs (Debian packages), builds it in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"

scripts/install-deps.sh run
cmake --preset app -B "$build_dir"
cmake --build "$build_dir" -j"$(nproc)" --target VantreelSamplerRado_Standalone
exec "$build_dir/VantreelSamplerRado_artefacts/Release/Standalone/Vantreel Sampler Rado"
