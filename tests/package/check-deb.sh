#!/usr/bin/env bash
# The Debian package as a user meets it, on this machine: made from the build (cpack), checked by lintian,
# installed with apt-get, used from the installed paths (the app under Xvfb, autosample from PATH, its
# manual page, the LV2 through lv2ls, the VST3 in the JUCE-hosted validator), then removed, and every
# file it installed must be gone with it. The package is removed again whatever fails.
# Usage: check-deb.sh <build dir> <scratch dir> <validator> <lv2 uri>
# Needs root (or sudo without a password) for apt-get; outside CI a missing tool skips (exit 77).
set -euo pipefail
build=$(cd "$1" && pwd) work=$2 validator=$(realpath "$3") uri=$4
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
package=vantreel-sampler-rado
name="Vantreel Sampler Rado"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

fail() { echo "FAIL: $*" >&2; exit 1; }
not_here() {
    [ "${CI:-}" = true ] && fail "$*"
    echo "SKIPPED (not run: $*)"
    exit 77
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo > /dev/null && sudo -n true 2> /dev/null || not_here "apt-get needs root or sudo without a password"
    as_root=(sudo -n)
fi
for tool in cpack lintian dpkg-shlibdeps lv2ls lv2info Xvfb jackd man python3; do
    command -v "$tool" > /dev/null || not_here "no $tool (scripts/install-deps.sh test installs it)"
done
if dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "ok installed"; then
    fail "$package is installed on this machine already; remove it first (the test installs and removes it)"
fi

apt() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }
installed=0
cleanup() { [ "$installed" = 0 ] || apt remove -y -qq "$package" > /dev/null 2>&1 || true; }
trap cleanup EXIT
rm -rf "$work" && mkdir -p "$work"

echo "== the package, made from the build"
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" > "$work/cpack.log" 2>&1 \
    || { tail -30 "$work/cpack.log"; fail "cpack failed"; }
deb="$(ls "$work"/cpack/*.deb)"
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; print }' | sed 's/^ *//' > "$work/contents.txt"
for path in "./usr/bin/$name" ./usr/bin/autosample ./usr/share/man/man1/autosample.1.gz "./usr/share/man/man1/$name.1.gz" \
    "./usr/lib/vst3/$name.vst3/Contents/$(uname -m)-linux/$name.so" "./usr/lib/lv2/$name.lv2/manifest.ttl" \
    ./usr/share/applications/vantreel-sampler-rado.desktop ./usr/share/doc/$package/copyright \
    ./usr/share/icons/hicolor/256x256/apps/vantreel-sampler-rado.png; do
    grep -qxF "$path" "$work/contents.txt" || fail "the package lacks $path"
done
# The copyright file refers to Debian's copy of the GPL for the text of the project's LICENSE.
cmp -s "$source_dir/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is no longer Debian's GPL-3: update packaging/debian/copyright"
python3 "$source_dir/tests/package/check-versions.py" "$version" --deb "$deb"

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" || fail "lintian reports errors"

echo "== apt-get install"
find /usr /etc /opt -xdev 2> /dev/null | sort > "$work/before.txt"
dpkg-query -W -f='${Package}\n' | sort > "$work/packages-before.txt"
installed=1
apt install -y -qq --no-install-recommends "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install failed"; }
dpkg-query -L "$package" | sort > "$work/installed-files.txt"
dpkg-query -W -f='${Package}\n' | sort | comm -13 "$work/packages-before.txt" - | grep -vxF "$package" \
    > "$work/new-packages.txt" || true
echo "installed $(grep -c . "$work/installed-files.txt") paths; packages pulled in with it: $(tr '\n' ' ' < "$work/new-packages.txt")"

echo "== the installed programs"
home="$work/home" && mkdir -p "$home"
[ "$(command -v autosample)" = /usr/bin/autosample ] || fail "autosample from PATH is $(command -v autosample)"
python3 "$source_dir/tests/package/check-versions.py" "$version" --app "/usr/bin/$name" --autosample autosample \
    --man /usr/share/man/man1/autosample.1.gz --app-man "/usr/share/man/man1/$name.1.gz" \
    --vst3 "/usr/lib/vst3/$name.vst3" --lv2 "/usr/lib/lv2/$name.lv2"
MANPAGER=cat MANWIDTH=100 man autosample > "$work/man.txt" 2> "$work/man-warnings.txt" || fail "man autosample failed"
grep -q -- "--retrigger" "$work/man.txt" || fail "man autosample does not describe the options: $(head "$work/man.txt")"

# autosample from PATH writes exactly what the build's autosample writes, and that is the fixture's takes.
# Both write into the same folder in turn, so that their listings, which name it, can be compared.
(cd "$work" && "$build/bin/autosample" "$source_dir/tests/data/snare-hits.ogg" -o takes --base snare > built.txt)
mv "$work/takes" "$work/built"
(cd "$work" && autosample "$source_dir/tests/data/snare-hits.ogg" -o takes --base snare > installed.txt)
mv "$work/takes" "$work/installed"
# The fixture holds three snare hits, 1 s apart: one take each, dealt quietest first over the 6 x 2 grid.
expected="snare.dspreset snare.sfz snare_v01_rr01.wav snare_v01_rr02.wav snare_v02_rr01.wav"
written="$(ls "$work/installed" | tr '\n' ' ' | sed 's/ $//')"
[ "$written" = "$expected" ] || fail "the installed autosample wrote '$written', not '$expected'"
takes=3
diff -r "$work/built" "$work/installed" > /dev/null || fail "the installed autosample's files differ from the build's"
diff "$work/built.txt" "$work/installed.txt" > /dev/null || fail "the installed autosample's listing differs"
echo "autosample from PATH: $takes takes and their mappings, byte for byte the build's"

# The LV2 from the system folder, with no user folder to find it in instead.
found="$(env -u LV2_PATH HOME="$home" lv2ls)"
grep -qxF "$uri" <<< "$found" || fail "lv2ls does not list $uri: $found"
info="$(env -u LV2_PATH HOME="$home" lv2info "$uri")"
grep -q "file:///usr/lib/lv2/" <<< "$info" || fail "lv2info does not find $uri in /usr/lib/lv2: $info"
echo "lv2ls lists $uri from /usr/lib/lv2"

# The VST3 from the system folder in the JUCE-hosted validator: it loads, passes audio through and keeps
# its state (the full set of checks runs on the build's bundle in the plugins tests).
HOME="$home" "$validator" --gtest_brief=1 --gtest_filter='HostedAudio.*:HostedState.*:HostedPrograms.*' \
    VST3 "/usr/lib/vst3/$name.vst3" > "$work/validator.log" 2>&1 \
    || { tail -40 "$work/validator.log"; fail "the validator failed on /usr/lib/vst3/$name.vst3"; }
echo "the validator loads /usr/lib/vst3/$name.vst3: $(grep -E 'PASSED|tests? ran' "$work/validator.log" | tail -1)"

# The installed app under Xvfb, started by the path its desktop entry gives.
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/vantreel-sampler-rado.desktop)"
[ "$exec_line" = "\"/usr/bin/$name\"" ] || fail "the desktop entry starts $exec_line"
"$source_dir/tests/e2e/run-e2e.sh" "/usr/bin/$name" window "$work/e2e" || fail "the installed app did not paint its window (see $work/e2e)"

echo "== apt-get remove"
apt remove -y -qq "$package" > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt-get remove failed"; }
installed=0
left=0
while IFS= read -r path; do
    [ -e "$path" ] || continue
    grep -qxF "$path" "$work/before.txt" && continue # a folder that was there before (/usr/bin, ...)
    echo "left behind: $path" >&2
    left=1
done < "$work/installed-files.txt"
# Nothing else appeared either, but for the files of packages installed meanwhile (those the install
# pulled in, or any that apt-get installed beside the test on a shared machine).
dpkg-query -W -f='${Package}\n' | sort | comm -13 "$work/packages-before.txt" - > "$work/new-packages.txt" || true
find /usr /etc /opt -xdev 2> /dev/null | sort | comm -13 "$work/before.txt" - > "$work/new-paths.txt"
while IFS= read -r path; do
    owner="$(dpkg-query -S "$path" 2> /dev/null | cut -d: -f1 || true)"
    [ -n "$owner" ] && grep -qxF "$owner" "$work/new-packages.txt" && continue
    echo "appeared and stayed: $path" >&2
    left=1
done < "$work/new-paths.txt"
[ "$left" = 0 ] || fail "apt-get remove did not take back everything the package installed"
echo "apt-get remove took back all $(grep -c . "$work/installed-files.txt") paths"
rm -rf "$work"
echo "the package installs, works from its installed paths and removes cleanly"
