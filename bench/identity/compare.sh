#!/usr/bin/env bash
# Runs two builds of `autosample` over the same recordings and block sizes and compares everything they
# write, byte for byte, and their JSON reports. Used to show that a change to the engine's internals
# leaves its output exactly as it was.
# Usage: bench/identity/compare.sh OLD_AUTOSAMPLE NEW_AUTOSAMPLE [WORK_DIR]
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$work/inputs"
[ -e "$work/inputs/.done" ] || { /usr/bin/python3 "$here/make_inputs.py" "$work/inputs" && touch "$work/inputs/.done"; }

files=0 differing=0 runs=0
for input in "$work"/inputs/*.wav; do
    name=$(basename "$input" .wav)
    for block in 32 64 256 1024; do
        for side in old new; do
            dir="$work/out-$side/$name-b$block"
            rm -rf "$dir"; mkdir -p "$work/out-$side"
            tool=$old; [ "$side" = new ] && tool=$new
            set +e
            "$tool" "$input" -o "$dir" --base take --layers 6 --variants 2 --block "$block" --json \
                > "$dir.json" 2> "$dir.err"
            echo $? > "$dir.status"
            set -e
            sed -i "s|$dir|OUT|g" "$dir.json"
        done
        runs=$((runs + 1))
        a="$work/out-old/$name-b$block" b="$work/out-new/$name-b$block"
        if ! cmp -s "$a.status" "$b.status" || ! cmp -s "$a.json" "$b.json"; then
            echo "DIFFERENT report: $name block $block"; differing=$((differing + 1))
        fi
        if ! diff -r -q "$a" "$b" > /dev/null 2>&1; then
            echo "DIFFERENT files: $name block $block"; diff -r -q "$a" "$b" || true; differing=$((differing + 1))
        fi
        [ -d "$a" ] && files=$((files + $(find "$a" -type f | wc -l)))
    done
done
echo "$runs runs, $files files compared, $differing differences"
[ "$differing" -eq 0 ]
