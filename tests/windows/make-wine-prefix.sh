#!/usr/bin/env bash
# Makes a Wine prefix (64-bit, no Mono or Gecko) in DIR/prefix for the `windows` tests to copy: a fresh
# prefix takes Wine several seconds to set up, a copy one. Its user folders (Documents, Music, ...) are
# plain folders, not links into the home of whoever made it.
# Usage: make-wine-prefix.sh DIR
set -euo pipefail
dir="$(mkdir -p "$1" && cd "$1" && pwd)"
rm -rf "$dir"
mkdir -p "$dir/home"
export HOME="$dir/home" WINEPREFIX="$dir/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
env -u DISPLAY wineboot -i > "$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log"; exit 1; }
wineserver -w
find "$WINEPREFIX/drive_c/users" -type l -lname "$HOME*" | while read -r link; do
    rm "$link"
    mkdir -p "$link"
done
test -f "$WINEPREFIX/system.reg"
