#!/usr/bin/env python3
"""Draws the desktop icon: assets/app-icon.svg and assets/app-icon-256.png.

The icon reuses shapes of the wordmark (assets/vantreel-sampler.svg): its "V"
and its struck-hit bars, in the wordmark's gold on a black rounded square, so
the launcher shows the same mark as the app's header. The PNG is rendered
from the SVG with rsvg-convert (Debian package librsvg2-bin).

Usage:  python3 scripts/draw_icon.py
"""

import os
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..", "assets")
LOGO = os.path.join(ASSETS, "vantreel-sampler.svg")
OUT_SVG = os.path.join(ASSETS, "app-icon.svg")
OUT_PNG = os.path.join(ASSETS, "app-icon-256.png")

SIZE = 256
GOLD = "#D5BF7A"


def logo_paths():
    with open(LOGO, encoding="utf-8") as f:
        return re.findall(r'd="([^"]+)"', f.read())


def main():
    letters, bars = logo_paths()[:2]
    # The first sub-path of the letters is the "V" (x 4..104, y 16.6..120.4 in the logo's box).
    v_shape = letters.split("Z")[0] + "Z"
    # The bars span x 6..285, y 154..218 in the logo's box.
    svg = f"""<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <rect x="8" y="8" width="240" height="240" rx="44" fill="#000000"/>
  <rect x="8.5" y="8.5" width="239" height="239" rx="43.5" fill="none" stroke="{GOLD}" stroke-opacity="0.45"/>
  <g transform="translate(128 34) scale(1.15) translate(-54 -16.57)">
    <path fill="{GOLD}" d="{v_shape}"/>
  </g>
  <g transform="translate(128 196) scale(0.66) translate(-145.5 -186.4)">
    <path fill="{GOLD}" d="{bars}"/>
  </g>
</svg>
"""
    with open(OUT_SVG, "w", encoding="utf-8") as f:
        f.write(svg)
    subprocess.run(["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-o", OUT_PNG, OUT_SVG], check=True)


if __name__ == "__main__":
    main()
