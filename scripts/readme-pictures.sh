#!/usr/bin/env bash
# Makes the README's pictures from the program itself, into docs/images/:
#   window.png       the editor as the editor tests paint it, with a full grid (VantreelReadmePictures)
#   kit-folder.png   the folder `autosample --kit` writes in all four formats for a four-drum kit recorded from
#                    Debian's GMRockKit (hydrogen-data), one hit per velocity from soft to hard
# Usage: scripts/readme-pictures.sh     (BUILD_DIR, default build, is a configured build with tests)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
out=docs/images
samples=/usr/share/hydrogen/data/drumkits/GMRockKit
[ -d "$samples" ] || { echo "no $samples: scripts/install-deps.sh test installs hydrogen-data" >&2; exit 1; }

cmake --build "$build" -j"${JOBS:-$(nproc)}" --target VantreelReadmePictures autosample > /dev/null
mkdir -p "$out"
"$build/tests/VantreelReadmePictures" "$out/window.png"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# One recording per drum: the kit's five velocities, softest first, each followed by silence.
record() { # file sample-prefix seconds-of-silence
    local parts=()
    for level in Softest Soft Med Hard Hardest; do
        sox "$samples/$2-$level.wav" -r 44100 -c 2 -b 24 "$tmp/$2-$level.wav" pad 0 "$3"
        parts+=("$tmp/$2-$level.wav")
    done
    sox "${parts[@]}" "$tmp/$1"
}
record kick.wav Kick 0.5
record snare.wav Snare 0.5
record hc.wav HatClosed 0.5
record ho.wav HatOpen 1.5
(cd "$tmp" && "$OLDPWD/$build/bin/autosample" --kit kick=kick.wav snare=snare.wav hihat-closed=hc.wav \
    hihat-open=ho.wav -o mykit --layers 5 --variants 1 --formats sfz,dspreset,drumgizmo,hydrogen -q)

# The folder as a file manager's tree view would list it, drawn in the editor's colours.
(cd "$tmp" && find mykit | LC_ALL=C sort) > "$tmp/listing.txt"
/usr/bin/python3 - "$tmp/listing.txt" "$out/kit-folder.png" << 'PY'
import sys
from PIL import Image, ImageDraw, ImageFont

paths = [line.rstrip("\n") for line in open(sys.argv[1]) if line.strip()]
# By folder level, so that a folder's files follow it (hydrogen/mykit/ before hydrogen/mykit.h2drumkit).
paths.sort(key=lambda path: path.split("/"))
rows = []
for path in paths:
    parts = path.split("/")
    is_folder = any(p.startswith(path + "/") for p in paths)
    rows.append(("    " * (len(parts) - 1)) + parts[-1] + ("/" if is_folder else ""))
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 13)
line_height, margin = 18, 14
width = max(int(font.getlength(r)) for r in rows) + 2 * margin
image = Image.new("RGB", (width, len(rows) * line_height + 2 * margin), (27, 31, 42))
draw = ImageDraw.Draw(image)
for i, row in enumerate(rows):
    colour = (236, 226, 205) if not row.endswith("/") else (120, 180, 240)
    draw.text((margin, margin + i * line_height), row, font=font, fill=colour)
image.save(sys.argv[2], optimize=True)
PY
ls -l "$out"
