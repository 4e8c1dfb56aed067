#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need.
# Usage: scripts/install-deps.sh [build|test|run|windows|package|measure]   (default: test, a superset of all
# but measure)
set -euo pipefail
what="${1:-test}"

build_pkgs=(
  cmake g++ make pkg-config patch
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libcurl4-gnutls-dev
  fonts-inter
  python3
)
run_pkgs=(jackd2 xvfb xauth)
test_pkgs=(
  googletest libgtest-dev libbenchmark-dev
  clang-22 libclang-rt-22-dev
  hydrogen-data
  sndfile-programs sox libsox-fmt-all
  xvfb xauth jackd2 python3-jack-client xdotool imagemagick openbox
  python3-numpy python3-pil x11-utils jalv fonts-dejavu-core
  polyphone fluidsynth lilv-utils lv2file
  drumgizmo hydrogen
)
# The detector's measuring tools (research/wash-margin.py, research/swell-margin.py) run over every kit Debian has;
# bench/throughput.sh times autosample and sox with /usr/bin/time.
measure_pkgs=(hydrogen-data hydrogen-drumkits hydrogen-drumkits-effects sox python3-numpy time)
# The Debian package (scripts/build-deb.sh: CPack's dpkg-shlibdeps needs dpkg-dev and file) and its
# test, which runs lintian on it and reads the installed manual page with man.
package_pkgs=("${build_pkgs[@]}" dpkg-dev file lintian man-db)
# The Windows build (scripts/build-windows.sh) and its tests under Wine; the codec libraries are built
# from Debian's source packages (dpkg-dev unpacks them), the validator's test library from googletest.
windows_pkgs=(
  cmake make pkg-config dpkg-dev juce-modules-source googletest
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  nsis wine wine64 icoutils python3-pefile zip
)

case "$what" in
  build) pkgs=("${build_pkgs[@]}") ;;
  run) pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}") ;;
  test) pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}" "${test_pkgs[@]}" "${windows_pkgs[@]}" "${package_pkgs[@]}") ;;
  windows) pkgs=("${windows_pkgs[@]}") ;;
  package) pkgs=("${package_pkgs[@]}") ;;
  measure) pkgs=("${measure_pkgs[@]}") ;;
  *) echo "usage: $0 [build|test|run|windows|package|measure]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
