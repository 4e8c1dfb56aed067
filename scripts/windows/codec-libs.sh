#!/usr/bin/env bash
# Builds the codec and image libraries that JUCE links (FLAC, Ogg, Vorbis, libpng, libjpeg) as static
# Windows libraries from Debian's source packages, into DIR/prefix. Debian's JUCE leaves out its bundled
# copies, and Debian ships none of these built for MinGW. A stamp file keeps the result: a second run
# with the same sources and this same script does nothing.
# Usage: scripts/windows/codec-libs.sh DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
toolchain="$here/../../cmake/toolchains/windows-mingw.cmake"
dir="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$dir/prefix"
jobs="${JOBS:-$(nproc)}"
packages=(libogg libvorbis flac libjpeg-turbo libpng1.6)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# apt-get source needs a deb-src twin of each deb entry.
ensure_deb_src() {
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    local twin=/etc/apt/sources.list.d/vantreel-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo_cmd[@]}" tee "$twin" > /dev/null
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/vantreel-deb-src.list > /dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -qq
}

# The versions apt offers now, so that a source update rebuilds.
versions() {
    for p in "${packages[@]}"; do
        printf '%s %s\n' "$p" "$(apt-cache showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)"
    done
    sha256sum "$0" "$toolchain" | cut -d' ' -f1
}

ensure_deb_src
stamp="$prefix/.built-from"
wanted="$(versions)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    echo "codec libraries for Windows: up to date in $prefix"
    exit 0
fi

rm -rf "$dir/src" "$dir/build" "$prefix"
mkdir -p "$dir/src" "$dir/build" "$prefix"
cd "$dir/src"
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
for p in "${packages[@]}"; do
    # A security update's source is sometimes missing from the mirror; the release's own then serves.
    apt-get source --download-only -qq "$p" > "$p.log" 2>&1 ||
        apt-get source --download-only -qq "$p/$codename" >> "$p.log" 2>&1 ||
        { cat "$p.log"; exit 1; }
    dsc="$(ls -t "${p}"_*.dsc | head -1)"
    dpkg-source --no-check -x "$dsc" "$p" >> "$p.log" 2>&1 || { cat "$p.log"; exit 1; }
done

build() { # name [cmake options...]
    local name=$1
    shift
    echo "== $name for Windows"
    cmake -S "$dir/src/$name" -B "$dir/build/$name" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVANTREEL_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" > "$dir/build/$name.log" 2>&1 &&
        cmake --build "$dir/build/$name" -j"$jobs" >> "$dir/build/$name.log" 2>&1 &&
        cmake --install "$dir/build/$name" >> "$dir/build/$name.log" 2>&1 ||
        { tail -40 "$dir/build/$name.log"; exit 1; }
}

build libogg -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
build libvorbis -DBUILD_TESTING=OFF
build flac -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_OGG=ON
build libjpeg-turbo -DWITH_SIMD=OFF -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF
# JUCE's JPEG loader reads the library's internal declarations too (Debian's libjpeg-dev ships them).
cp "$dir/src/libjpeg-turbo/jpegint.h" "$prefix/include/"
build libpng1.6 -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF

# libjpeg's Windows jconfig.h declares its `boolean` only when <rpcndr.h> has not been read. JUCE reads
# <windows.h> first and then includes jpeglib.h inside its own namespace, which is left without the
# type. The declaration is made unconditional with the same type (unsigned char) that the library was
# compiled with, so its structures keep their layout.
jconfig="$prefix/include/jconfig.h"
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* declared even after rpcndr.h: JUCE includes this inside its namespace */|' "$jconfig"
grep -q '^#if 1 /\* declared even after rpcndr.h' "$jconfig" || { echo "unexpected $jconfig"; exit 1; }

rm -rf "$dir/src" "$dir/build"
printf '%s\n' "$wanted" > "$stamp"
echo "codec libraries for Windows: built into $prefix"
