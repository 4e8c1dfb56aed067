#!/usr/bin/env python3
"""Draws assets/vantreel-sampler.svg, the app's wordmark.

Every letter is emitted as a filled <path> outline taken from the bundled
Inter Bold, because JUCE's SVG parser cannot be relied on to render <text>
with a custom font. Only plain paths with solid fills are used so the file
renders the same in JUCE as in a browser.

The logo is shown at about 118x36 px, so the shapes are kept bold: a large
"VANTREEL", and below it a struck-hit mark (a few bars like a sample
overview: short attack, exponential decay) leading into a tracked "SAMPLER".

Usage:  python3 scripts/draw_logo.py   (needs python3-fonttools)
"""

import math
import os

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..", "assets")
FONT_PATH = os.path.join(ASSETS, "Inter-Bold.otf")
OUT_PATH = os.path.join(ASSETS, "vantreel-sampler.svg")

WIDTH, HEIGHT = 759, 231
GOLD = "#D5BF7A"
SAND = "#D9C186"

MARGIN_X = 4.0  # keeps antialiased edges inside the view box


class Font:
    def __init__(self, path):
        self.tt = TTFont(path)
        self.glyphs = self.tt.getGlyphSet()
        self.cmap = self.tt.getBestCmap()
        self.cap = self.tt["OS/2"].sCapHeight
        self.kerning = self._read_pair_kerning()

    def name(self, ch):
        return self.cmap[ord(ch)]

    def advance(self, ch):
        return self.tt["hmtx"][self.name(ch)][0]

    def kern(self, a, b):
        return self.kerning.get((self.name(a), self.name(b)), 0)

    def _read_pair_kerning(self):
        """Collects x-advance pair adjustments from the GPOS 'kern' feature."""
        gpos = self.tt["GPOS"].table
        lookup_ids = set()
        for rec in gpos.FeatureList.FeatureRecord:
            if rec.FeatureTag == "kern":
                lookup_ids.update(rec.Feature.LookupListIndex)
        pairs = {}
        for idx in sorted(lookup_ids):
            lookup = gpos.LookupList.Lookup[idx]
            for sub in lookup.SubTable:
                if lookup.LookupType == 9:
                    sub = sub.ExtSubTable
                if getattr(sub, "LookupType", 2) != 2:
                    continue
                self._read_pair_subtable(sub, pairs)
        return pairs

    @staticmethod
    def _read_pair_subtable(sub, pairs):
        first_glyphs = sub.Coverage.glyphs
        if sub.Format == 1:
            for first, pset in zip(first_glyphs, sub.PairSet):
                for rec in pset.PairValueRecord:
                    v = getattr(rec.Value1, "XAdvance", 0) if rec.Value1 else 0
                    pairs.setdefault((first, rec.SecondGlyph), v)
        elif sub.Format == 2:
            cls1 = sub.ClassDef1.classDefs
            cls2 = sub.ClassDef2.classDefs
            for first in first_glyphs:
                row = sub.Class1Record[cls1.get(first, 0)]
                for second, c2 in cls2.items():
                    v1 = row.Class2Record[c2].Value1
                    v = getattr(v1, "XAdvance", 0) if v1 else 0
                    if v:
                        pairs.setdefault((first, second), v)

    def ink_bounds(self, ch):
        from fontTools.pens.boundsPen import BoundsPen

        pen = BoundsPen(self.glyphs)
        self.glyphs[self.name(ch)].draw(pen)
        return pen.bounds  # (xMin, yMin, xMax, yMax)


def layout(font, text, tracking=0.0):
    """Pen x positions (font units) for each letter, and the ink extent."""
    xs, x = [], 0.0
    for i, ch in enumerate(text):
        xs.append(x)
        x += font.advance(ch) + tracking
        if i + 1 < len(text):
            x += font.kern(ch, text[i + 1])
    ink_left = xs[0] + font.ink_bounds(text[0])[0]
    ink_right = xs[-1] + font.ink_bounds(text[-1])[2]
    return xs, ink_left, ink_right


def word_path(font, text, cap_px, left, baseline, tracking_em=0.0, width=None):
    """SVG path data for `text` with capitals `cap_px` tall, ink starting at
    `left`. If `width` is given, tracking is solved so the ink spans exactly
    that width."""
    scale = cap_px / font.cap
    em = font.tt["head"].unitsPerEm
    tracking = tracking_em * em
    if width is not None:
        xs, l, r = layout(font, text, 0.0)
        tracking = (width / scale - (r - l)) / (len(text) - 1)
    xs, ink_left, ink_right = layout(font, text, tracking)

    pen = SVGPathPen(font.glyphs, ntos=lambda v: ("%.2f" % v).rstrip("0").rstrip("."))
    for ch, x in zip(text, xs):
        # Font space is y-up; SVG is y-down.
        t = (scale, 0, 0, -scale, left + (x - ink_left) * scale, baseline)
        font.glyphs[font.name(ch)].draw(TransformPen(pen, t))
    return pen.getCommands(), (ink_right - ink_left) * scale


def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def bars_path(x0, x1, cy, amp, floor_half, bar_w, pitch, decay_bars):
    """A struck hit drawn like a sample overview: symmetric bars, the first
    at full amplitude, the rest falling off exponentially towards a quiet
    floor, filling x0..x1."""
    n = int((x1 - x0 - bar_w) // pitch) + 1
    # Spread the leftover so the last bar ends exactly on x1.
    pitch = (x1 - x0 - bar_w) / (n - 1)
    parts = []
    for i in range(n):
        # One short lead-in bar before the peak reads as an attack rather
        # than a bar chart starting at its maximum.
        env = 0.55 if i == 0 else math.exp(-(i - 1) / decay_bars)
        a = max(amp * env, floor_half)
        x = x0 + i * pitch
        parts.append("M%s %sH%sV%sH%sZ" % (fmt(x), fmt(cy - a), fmt(x + bar_w), fmt(cy + a), fmt(x)))
    return "".join(parts)


def main():
    font = Font(FONT_PATH)

    usable = WIDTH - 2 * MARGIN_X

    # Top line: VANTREEL, as large as the width allows, slightly opened up so
    # the counters stay clear when shown small.
    big_track = 0.01
    xs, l, r = layout(font, "VANTREEL", big_track * font.tt["head"].unitsPerEm)
    big_cap = usable / ((r - l) / font.cap)

    small_cap = 56.0
    gap = 38.0
    block = big_cap + gap + small_cap
    top = (HEIGHT - block) / 2
    big_base = top + big_cap
    small_base = big_base + gap + small_cap

    big, big_w = word_path(font, "VANTREEL", big_cap, MARGIN_X, big_base, tracking_em=big_track)

    # Bottom line: SAMPLER right-aligned under VANTREEL, widely tracked.
    small_w = 440.0
    small_left = MARGIN_X + big_w - small_w
    small, _ = word_path(font, "SAMPLER", small_cap, small_left, small_base, width=small_w)

    cy = small_base - small_cap / 2
    mark = bars_path(
        x0=MARGIN_X + 2,
        x1=small_left - 30,
        cy=cy,
        amp=small_cap / 2 + 4,
        floor_half=5.0,
        bar_w=14.0,
        pitch=25.0,
        decay_bars=5.5,
    )

    svg = (
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
        '  <path fill="%s" d="%s"/>\n'
        '  <path fill="%s" d="%s"/>\n'
        '  <path fill="%s" d="%s"/>\n'
        "</svg>\n"
    ) % (WIDTH, HEIGHT, WIDTH, HEIGHT, GOLD, big, GOLD, mark, SAND, small)

    with open(OUT_PATH, "w") as f:
        f.write(svg)
    print("wrote %s (%d bytes), cap heights %.1f / %.1f" % (os.path.normpath(OUT_PATH), len(svg), big_cap, small_cap))


if __name__ == "__main__":
    main()
