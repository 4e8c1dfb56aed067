#!/usr/bin/env bash
# Runs a command with a fresh Wine prefix of its own (WINEPREFIX), made before the command starts so
# that no first-run output of Wine lands in what the command reads (a copy of the prepared prefix that
# VANTREEL_WINE_PREFIX_TEMPLATE names, when there is one); stops the prefix's wineserver and removes the
# prefix afterwards.
# Usage: in-wine-prefix.sh COMMAND [ARGS...]
set -euo pipefail
tmp="$(mktemp -d -t vantreel-wine-XXXXXX)"
# Wine links the prefix's Documents, Music, ... to folders of $HOME: a home of its own keeps them apart.
mkdir "$tmp/home"
export HOME="$tmp/home" WINEPREFIX="$tmp/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k > /dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
template="${VANTREEL_WINE_PREFIX_TEMPLATE:-}"
if [ -n "$template" ] && [ -f "$template/system.reg" ]; then
    cp -a "$template" "$WINEPREFIX"
else
    env -u DISPLAY wineboot -i > "$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; exit 1; }
fi
wineserver -w
"$@"
