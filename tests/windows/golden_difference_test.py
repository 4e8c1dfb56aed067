#!/usr/bin/env python3
"""The screenshot comparison of wine_e2e.py (golden_difference, golden_acceptable), which must give the
verdicts of GoldenDifference::acceptableAcrossFontRasterisers (tests/GoldenDifference.h): a painting of the
Windows build under Wine passes against the Linux golden; a golden that expects another figure on a
stepper or an enabled SAVE does not. The other figures are real Linux paintings, cut from the goldens
that show them.
"""

import os
import sys
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_e2e import golden_acceptable, golden_difference  # noqa: E402

GOLDEN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "golden")


def load(name):
    return np.asarray(Image.open(os.path.join(GOLDEN_DIR, name + ".png")).convert("RGB")).astype(int)


def pasted(image, source, x, y, w, h):
    out = image.copy()
    out[y:y + h, x:x + w] = source[y:y + h, x:x + w]
    return out


class GoldenDifferenceAcrossFontRasterisers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fresh = load("fresh-standalone")
        cls.windows = load("painted-under-wine/fresh-standalone")
        busy, hover = load("busy-listening"), load("single-cell-hover")
        # (what, the fresh golden with that part of another golden in its place)
        cls.changes = [
            ("RETRIGGER 70 -> 120", pasted(cls.fresh, busy, 7, 151, 111, 41)),
            ("ROUND-ROBIN 2 -> 1", pasted(cls.fresh, hover, 7, 230, 111, 40)),
            ("SAVE enabled", pasted(cls.fresh, busy, 505, 20, 73, 35)),
        ]
        # The 7 of RETRIGGER's 70 mirrored in its place.
        mirrored = cls.fresh.copy()
        mirrored[172:182, 56:61] = cls.fresh[172:182, 56:61][:, ::-1]
        cls.changes.append(("a mirrored 7", mirrored))

    def test_the_windows_painting_passes(self):
        figures = golden_difference(self.windows, self.fresh)
        self.assertGreater(figures[1], 100, "the Windows painting should differ at the edges of its glyphs")
        self.assertTrue(golden_acceptable(*figures), f"the Windows painting: {figures}")

    def test_a_changed_figure_fails(self):
        for what, changed in self.changes:
            with self.subTest(what):
                self.assertFalse(golden_acceptable(*golden_difference(changed, self.fresh)), what)
                figures = golden_difference(self.windows, changed)
                self.assertFalse(golden_acceptable(*figures), f"the Windows painting against {what}: {figures}")


if __name__ == "__main__":
    unittest.main()
