#!/usr/bin/env bash
# Builds the Windows programs on Linux with MinGW-w64 and leaves them in build-windows/dist/:
#   "Vantreel Sampler Rado.exe"        the app
#   autosample.exe                     the command-line tool
#   "Vantreel Sampler Rado.vst3"       the VST3 bundle (Contents/x86_64-win/)
#   VantreelSamplerRado-<version>-setup.exe   the installer (NSIS)
#   VantreelSamplerRado-<version>-portable.zip   the same programs without an installer, and a text on
#                                                where to put the VST3
# The codec and image libraries are built once into build-windows/codecs/ and kept there.
# Usage: scripts/build-windows.sh [--tests]
#   --tests   also builds the plug-in validator for Windows (the `windows` tests host the VST3 in it)
# WINDOWS_BUILD_DIR (default build-windows) and JOBS (default: the number of cores) can be set.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
out="${WINDOWS_BUILD_DIR:-build-windows}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
export JOBS="${JOBS:-$(nproc)}"
with_tests=0
for arg in "$@"; do
    case "$arg" in
        --tests) with_tests=1 ;;
        *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh windows
scripts/windows/codec-libs.sh "$out/codecs"
# Windows commands that JUCE's build steps call (see each one for what it stands in for).
export PATH="$source_dir/scripts/windows/host-tools:$PATH"

toolchain=(-DVANTREEL_WINDOWS_PREFIX="$out/codecs/prefix")
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

step() { # log-name command...
    local log="$out/$1.log"
    shift
    "$@" > "$log" 2>&1 || { tail -60 "$log"; echo "failed: $* (log: $log)" >&2; exit 1; }
}

echo "== Windows app, VST3 and autosample"
step configure-app cmake --preset windows -B "$out/app" "${toolchain[@]}" "${launcher[@]}"
step build-app cmake --build "$out/app" -j"$JOBS" \
    --target VantreelSamplerRado_Standalone VantreelSamplerRado_VST3 autosample

artefacts="$out/app/VantreelSamplerRado_artefacts/Release"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/app/CMakeCache.txt")"
rm -rf "$out/dist"
mkdir -p "$out/dist"
cp "$artefacts/Standalone/Vantreel Sampler Rado.exe" "$out/app/bin/autosample.exe" "$out/dist/"
cp -r "$artefacts/VST3/Vantreel Sampler Rado.vst3" "$out/dist/"

echo "== Windows installer"
step installer makensis -V2 -NOCD -DVERSION="$version" -DDIST="$out/dist" \
    -DICON="$out/app/VantreelSamplerRado_artefacts/JuceLibraryCode/icon.ico" \
    -DOUTFILE="$out/dist/VantreelSamplerRado-$version-setup.exe" "$source_dir/packaging/windows/installer.nsi"

echo "== Windows portable zip"
portable="VantreelSamplerRado-$version-portable"
rm -rf "${out:?}/$portable"
mkdir -p "$out/$portable"
cp "$out/dist/Vantreel Sampler Rado.exe" "$out/dist/autosample.exe" "$out/$portable/"
cp -r "$out/dist/Vantreel Sampler Rado.vst3" "$out/$portable/"
# Notepad reads either line ending; CRLF is what other Windows tools expect.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' packaging/windows/portable-readme.txt > "$out/$portable/README.txt"
(cd "$out" && rm -f "dist/$portable.zip" && zip -q -r -X "dist/$portable.zip" "$portable")
rm -rf "${out:?}/$portable"

if [ "$with_tests" = 1 ]; then
    echo "== Windows plug-in validator"
    step configure-validator cmake -S . -B "$out/app" -DVANTREEL_BUILD_WINDOWS_VALIDATOR=ON
    step build-validator cmake --build "$out/app" -j"$JOBS" --target VantreelPluginValidator
    cp "$out/app/VantreelPluginValidator_artefacts/Release/VantreelPluginValidator.exe" "$out/"
fi

echo "Windows build in $out/dist:"
ls -1 "$out/dist"
