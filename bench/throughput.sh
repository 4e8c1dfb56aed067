#!/usr/bin/env bash
# How fast `autosample` runs through long recordings against reading them: each run times `sox FILE -t null -`
# and `autosample` on the same input one after the other, and prints the median of the ratios, their range
# and autosample's peak resident memory beside the takes it holds (every take's frames x channels as 32-bit
# floats). The recordings (make_recordings.py, from Debian's hydrogen-data) are 10 minutes at 48 kHz, 24 bits:
# snare hits in stereo, and a 16-mic session as one file and as 16 mono files.
# With a second build, both run in each repetition and their takes are compared byte for byte.
#
# Needs what `scripts/install-deps.sh measure` installs.
# Usage: bench/throughput.sh AUTOSAMPLE [OTHER_AUTOSAMPLE]
#   RUNS=5 (repetitions), WORK=DIR (recordings and output; default a temporary folder), MINUTES=10
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=()
for t in "$@"; do tools+=("$(realpath "$t")"); done
[ ${#tools[@]} -ge 1 ] || { echo "usage: $0 AUTOSAMPLE [OTHER_AUTOSAMPLE]" >&2; exit 2; }
runs=${RUNS:-5}
minutes=${MINUTES:-10}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
rec="$work/recordings-$minutes"
if [ ! -e "$rec/.done" ]; then
    echo "writing the recordings into $rec ..."
    /usr/bin/python3 "$here/throughput/make_recordings.py" "$rec" "$minutes"
    touch "$rec/.done"
fi

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

# Seconds and peak RSS (KB) of one command, its output discarded.
timed() {
    local start end
    start=$(now)
    /usr/bin/time -f "%M" -o "$work/rss" "$@" > /dev/null
    end=$(now)
    echo "$(calc "$end - $start") $(cat "$work/rss")"
}

# The takes' size in memory, MB: frames x channels x 4 bytes over every take WAV of a folder.
takes_mb() {
    local total=0 f
    for f in "$1"/*_v*_rr*.wav; do
        total=$((total + $(soxi -s "$f") * $(soxi -c "$f") * 4))
    done
    calc "$total / 1048576"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
range() { sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%.2f-%.2f", lo, hi}'; }

cases=("stereo, one file|$rec/snare-stereo.wav"
       "16 channels, one file|$rec/session-16ch.wav"
       "16 channels, 16 mono files|$(ls "$rec"/session-16ch/mic*.wav | tr '\n' ' ')")

printf "| recording | build | sox s | autosample s | ratio (median) | ratio range | peak RSS MB | takes MB | RSS - takes MB |\n"
printf "|---|---|---|---|---|---|---|---|---|\n"
status=0
for entry in "${cases[@]}"; do
    name=${entry%%|*}
    read -r -a inputs <<< "${entry#*|}"
    sox_in=("${inputs[@]}")
    [ ${#inputs[@]} -gt 1 ] && sox_in=(-M "${inputs[@]}")
    for i in "${!tools[@]}"; do : > "$work/ratios-$i"; : > "$work/secs-$i"; : > "$work/rss-$i"; done
    : > "$work/sox"
    for run in $(seq "$runs"); do
        for i in "${!tools[@]}"; do
            read -r sox_s _ <<< "$(timed sox "${sox_in[@]}" -t null -)"
            out="$work/out-$i"
            rm -rf "$out"
            read -r tool_s rss <<< "$(timed "${tools[$i]}" "${inputs[@]}" -o "$out" --base take --all-takes -q)"
            echo "$sox_s" >> "$work/sox"
            echo "$tool_s" >> "$work/secs-$i"
            echo "$rss" >> "$work/rss-$i"
            calc "$tool_s / $sox_s" >> "$work/ratios-$i"
        done
        if [ ${#tools[@]} -gt 1 ]; then
            for f in "$work/out-0"/*; do
                cmp -s "$f" "$work/out-1/$(basename "$f")" || { echo "DIFFERENT: $name $(basename "$f")" >&2; status=1; }
            done
            [ "$(ls "$work/out-0" | wc -l)" = "$(ls "$work/out-1" | wc -l)" ] || { echo "DIFFERENT file count: $name" >&2; status=1; }
        fi
    done
    for i in "${!tools[@]}"; do
        takes=$(takes_mb "$work/out-$i")
        rss_mb=$(calc "$(sort -g "$work/rss-$i" | tail -1) / 1024")
        printf "| %s | %s | %.3f | %.3f | %.2f | %s | %.1f | %.1f | %.1f |\n" "$name" "$((i + 1))" \
            "$(median < "$work/sox")" "$(median < "$work/secs-$i")" "$(median < "$work/ratios-$i")" \
            "$(range < "$work/ratios-$i")" "$rss_mb" "$takes" "$(calc "$rss_mb - $takes")"
    done
done
[ ${#tools[@]} -gt 1 ] && { [ $status -eq 0 ] && echo "takes byte-identical between the builds" || echo "takes DIFFER between the builds"; }
exit $status
