#!/usr/bin/env bash
# Runs a command with a fresh Wine prefix of its own (WINEPREFIX), made before the command starts so
# that no first-run output of Wine lands in what the command reads; stops the prefix's wineserver and
# removes the prefix afterwards.
# Usage: in-wine-prefix.sh COMMAND [ARGS...]
set -euo pipefail
tmp="$(mktemp -d -t vantreel-wine-XXXXXX)"
export WINEPREFIX="$tmp/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k > /dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
env -u DISPLAY wineboot -i > "$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; exit 1; }
wineserver -w
"$@"
