#!/usr/bin/env bash
# Builds the Debian package and leaves it in dist/ (vantreel-sampler-rado_<version>_<arch>.deb): the app,
# autosample and its manual page, the VST3 in /usr/lib/vst3, the LV2 in /usr/lib/lv2, the desktop entry
# and icons. Its dependencies are worked out from the binaries (dpkg-shlibdeps).
# Usage: scripts/build-deb.sh
# BUILD_DIR (default build-deb; an existing build folder such as build/ is reused as configured) and
# JOBS (default: the number of cores) can be set.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-deb}"
jobs="${JOBS:-$(nproc)}"

scripts/install-deps.sh package
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" > /dev/null
else
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREEL_BUILD_TESTS=OFF \
        -DVANTREEL_BUILD_BENCHMARKS=OFF -DVANTREEL_BUILD_TOOLS=ON > /dev/null
fi
cmake --build "$build" -j"$jobs" --target VantreelSamplerRado_Standalone VantreelSamplerRado_VST3 \
    VantreelSamplerRado_LV2 autosample autosample-man-page
rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$build/cpack"
mkdir -p dist
mv "$build"/cpack/*.deb dist/
rm -rf "$build/cpack"
ls -1 dist/*.deb
