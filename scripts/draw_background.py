#!/usr/bin/env python3
"""Draws assets/new-bg.png, the editor background, and assets/new-bg-1x.png, the same picture as the
editor shows it on a display of scale 1.

The image is 2800x1216 and drawn at a quarter of that (700x304), so one
editor pixel is a 4x4 block here; lines and bars are placed on that grid to
stay crisp after scaling. Only the header strip (editor y < 69) and the
bottom strip (editor y >= 274) are visible; the rest sits under a black
panel, so it just carries the gradient through.

The look is deliberately calm: warm near-black charcoal with a faint gold
cast, a soft glow behind the logo, a very faint sample-overview motif in the
empty part of the header, and thin gold hairlines where the strips meet the
panel. Output is deterministic (fixed seed).

The editor draws the full picture with JUCE's high-quality resampling, which
at a quarter of the size takes each editor pixel as the rounded mean of the
central 2x2 pixels of its 4x4 block. new-bg-1x.png holds exactly those pixels,
so that the editor can start without decoding the full picture when it is
drawn at 700x304 (tests/editor checks that the two files agree).

Usage:  /usr/bin/python3 scripts/draw_background.py   (needs python3-numpy, python3-pil)
"""

import os

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_PATH = os.path.join(HERE, "..", "assets", "new-bg.png")
OUT_1X_PATH = os.path.join(HERE, "..", "assets", "new-bg-1x.png")

SCALE = 4  # image pixels per editor pixel
W, H = 700 * SCALE, 304 * SCALE
HEADER_END = 69 * SCALE  # first row covered by the panel
FOOTER_START = 274 * SCALE  # first row of the bottom strip

GOLD = np.array([0xD5, 0xBF, 0x7A], dtype=np.float64)
SAND = np.array([0xD9, 0xC1, 0x86], dtype=np.float64)

SEED = 20240611


def hex_rgb(h):
    return np.array([int(h[i : i + 2], 16) for i in (1, 3, 5)], dtype=np.float64)


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def blend(canvas, colour, alpha):
    """Source-over of a flat colour with a per-pixel alpha (broadcastable)."""
    a = np.asarray(alpha, dtype=np.float64)[..., None]
    canvas *= 1.0 - a
    canvas += a * colour


def base_gradient():
    """Vertical gradient: a touch lighter at the top of the header and the
    foot of the bottom strip, settling darker towards the panel."""
    stops = [
        (0, hex_rgb("#1D1A14")),
        (HEADER_END, hex_rgb("#12100D")),
        (FOOTER_START, hex_rgb("#100E0B")),
        (H, hex_rgb("#1A1712")),
    ]
    ys = np.arange(H, dtype=np.float64)
    col = np.zeros((H, 3))
    for c in range(3):
        col[:, c] = np.interp(ys, [s[0] for s in stops], [s[1][c] for s in stops])
    return np.repeat(col[:, None, :], W, axis=1)


def side_vignette(canvas):
    """Darkens the far left and right a little to frame the content."""
    x = (np.arange(W) + 0.5) / W * 2.0 - 1.0
    v = 1.0 - 0.16 * np.abs(x) ** 2.4
    canvas *= v[None, :, None]


def glow(canvas, cx, cy, rx, ry, colour, strength):
    ys = (np.arange(H)[:, None] + 0.5 - cy) / ry
    xs = (np.arange(W)[None, :] + 0.5 - cx) / rx
    blend(canvas, colour, strength * np.exp(-(xs * xs + ys * ys)))


def hit_envelope(rng, n):
    """Amplitudes of a short rhythmic loop: struck hits, each with a fast
    attack and an exponential tail, plus a little noise."""
    env = np.zeros(n)
    pos = 0
    while pos < n:
        amp = rng.uniform(0.45, 1.0)
        decay = rng.uniform(4.0, 11.0)
        i = np.arange(n - pos)
        env[pos:] = np.maximum(env[pos:], amp * np.exp(-i / decay))
        pos += int(rng.choice([8, 12, 16, 16, 24]))
    env *= rng.uniform(0.8, 1.0, n)
    return np.maximum(env, 0.06)


def waveform_bars(canvas, rng, x0, x1, cy, half_h, bar_w, pitch, colour, alpha):
    """A faint sample overview between editor x0..x1 (editor pixels),
    centred on row cy, fading out at both ends."""
    n = (x1 - x0) // pitch
    env = hit_envelope(rng, n)
    ys = np.arange(H)[:, None] + 0.5
    layer = np.zeros((H, W))
    for i in range(n):
        ex = x0 + i * pitch
        fade = smoothstep(0.0, 0.18, i / n) * smoothstep(1.0, 0.82, i / n)
        h = env[i] * half_h * SCALE
        # Vertical coverage, anti-aliased at the bar ends.
        cov = np.clip(h - np.abs(ys - cy * SCALE) + 0.5, 0.0, 1.0)
        layer[:, ex * SCALE : (ex + bar_w) * SCALE] = np.maximum(
            layer[:, ex * SCALE : (ex + bar_w) * SCALE], cov * fade
        )
    blend(canvas, colour, alpha * layer)


def hairline(canvas, editor_row, colour, alpha, fade_frac=0.22):
    """A one-editor-pixel line across the width, fading out towards the
    sides so it doesn't hard-stop at the window edge."""
    x = (np.arange(W) + 0.5) / W
    a = alpha * smoothstep(0.0, fade_frac, x) * smoothstep(1.0, 1.0 - fade_frac, x)
    y0 = editor_row * SCALE
    region = canvas[y0 : y0 + SCALE]
    blend(region, colour, np.broadcast_to(a, region.shape[:2]))


def grain(canvas, rng, amount):
    """Per-editor-pixel noise: enough to break up gradient banding, and
    cheap to compress because it is constant within each 4x4 block."""
    n = rng.normal(0.0, amount, (H // SCALE, W // SCALE))
    canvas += np.kron(n, np.ones((SCALE, SCALE)))[..., None]


def at_editor_size(pixels):
    """The picture at 1x: per 4x4 block the mean of its central 2x2, rounded
    half up in integers as JUCE's bilinear filter does."""
    centre = pixels.astype(np.uint32).reshape(H // SCALE, SCALE, W // SCALE, SCALE, 3)[:, 1:3, :, 1:3]
    return ((centre.sum(axis=(1, 3)) + 2) // 4).astype(np.uint8)


def save(pixels, path):
    Image.fromarray(pixels, "RGB").save(path, optimize=True)
    h, w = pixels.shape[:2]
    print("wrote %s (%dx%d, %d bytes)" % (os.path.normpath(path), w, h, os.path.getsize(path)))


def main():
    rng = np.random.default_rng(SEED)
    img = base_gradient()
    side_vignette(img)

    # Warm light behind the logo (editor 23..143, 21..57) and, softer,
    # behind the buttons on the right.
    glow(img, 83 * SCALE, 36 * SCALE, 150 * SCALE, 46 * SCALE, GOLD, 0.055)
    glow(img, 593 * SCALE, 36 * SCALE, 140 * SCALE, 40 * SCALE, SAND, 0.025)
    # A faint lift along the bottom edge.
    glow(img, 350 * SCALE, 310 * SCALE, 420 * SCALE, 40 * SCALE, SAND, 0.03)

    # Sample-overview motif in the empty stretch of the header.
    waveform_bars(img, rng, 166, 496, 36, 16, 1, 3, GOLD, 0.075)

    # Top edge catch-light, and gold hairlines where the strips meet the panel.
    hairline(img, 0, SAND, 0.07, fade_frac=0.35)
    hairline(img, 68, GOLD, 0.42)
    hairline(img, 274, GOLD, 0.42)

    grain(img, rng, 0.7)

    pixels = np.clip(np.rint(img), 0, 255).astype(np.uint8)
    save(pixels, OUT_PATH)
    save(at_editor_size(pixels), OUT_1X_PATH)


if __name__ == "__main__":
    main()
