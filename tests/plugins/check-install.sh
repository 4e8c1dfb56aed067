#!/usr/bin/env bash
# `cmake --install` into scratch folders: the bundles must land where Linux hosts look, with the layout
# they expect, and the library inside each must load and describe the plug-in.
# Usage: check-install.sh <build dir> <scratch dir> <lv2 uri>
set -euo pipefail
build=$1 work=$2 uri=$3
name="Vantreel Sampler Rado"
arch="$(uname -m)-linux"
rm -rf "$work" && mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Loads a library and looks up its entry point; for LV2 the first descriptor must carry the URI.
loads() { # format library
    python3 - "$1" "$2" "$uri" << 'PY'
import ctypes, sys
fmt, path, uri = sys.argv[1:4]
lib = ctypes.CDLL(path)
if fmt == "vst3":
    lib.GetPluginFactory.restype = ctypes.c_void_p
    assert lib.GetPluginFactory(), "GetPluginFactory returned nothing"
else:
    lib.lv2_descriptor.restype = ctypes.POINTER(ctypes.c_char_p)  # the URI is the first member
    d = lib.lv2_descriptor(0)
    assert d and d[0].decode() == uri, d and d[0]
PY
}

check_bundles() { # vst3 folder, lv2 folder
    local vst3="$1/$name.vst3" lv2="$2/$name.lv2"
    [ -f "$vst3/Contents/$arch/$name.so" ] || fail "no $vst3/Contents/$arch/$name.so: $(find "$work" | head -50)"
    loads vst3 "$vst3/Contents/$arch/$name.so" || fail "the installed VST3 does not load"
    for f in manifest.ttl dsp.ttl "lib$name.so"; do
        [ -f "$lv2/$f" ] || fail "no $lv2/$f: $(ls "$lv2")"
    done
    loads lv2 "$lv2/lib$name.so" || fail "the installed LV2 does not load"
    LV2_PATH="$2" lv2ls | grep -qxF "$uri" || fail "lv2ls does not find $uri in $2"
}

# A system-wide install, staged through DESTDIR: literal lib/, never a multiarch folder.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr > "$work/system.log"
check_bundles "$work/stage/usr/lib/vst3" "$work/stage/usr/lib/lv2"
[ -x "$work/stage/usr/bin/$name" ] || fail "the app is missing from bin/"
[ -f "$work/stage/usr/share/applications/vantreel-sampler-rado.desktop" ] || fail "the desktop entry is missing"

# A prefix inside the home folder is a user install: the bundles go to ~/.vst3 and ~/.lv2.
mkdir -p "$work/home"
HOME="$work/home" cmake --install "$build" --prefix "$work/home/.local" > "$work/user.log"
check_bundles "$work/home/.vst3" "$work/home/.lv2"
[ ! -e "$work/home/.local/lib/vst3" ] && [ ! -e "$work/home/.local/lib/lv2" ] \
    || fail "a user install also wrote bundles under the prefix"

echo "system and user installs put working bundles where hosts look"
