#!/usr/bin/python3
"""Measures the swell rule: a cymbal's wash rising in a crescendo with no new attack against real strokes
over a held or ringing sound.

A soft mallet roll swells a cymbal's wash by 40 to 45 dB within a fraction of a second. Its level rises
faster than any wash wanders by itself, so a weak candidate (wash-margin.py) in that rise may bring the
1.3 times the energy a stroke brings, while the take is too young for the wash's test to apply. What the
rise lacks is an attack: its level only goes on as it was going. This runs build/bin/wash-probe over

  crescendos  the wash of every cymbal of the installed kits (from 0.3 s after its stroke, its own decay
              evened out), at its own speed and slowed to half, under a crescendo of 40 and 45 dB rising
              over 0.25 to 0.8 s, even in dB or quickening towards its peak, then ringing out: every
              take after the first is the swell split in its rise
  drops       soft strokes dropped onto a cymbal's held wash (as wash-margin.py)
  decays      soft strokes over a snare's or closed hi-hat's hissy decay (as wash-margin.py)
  rings       a tom struck again 150 to 400 ms after its stroke, over its ring
  flams       a snare, tom or kick struck again 75 to 120 ms after its stroke (beyond the 70 ms retrigger
              time), on its loud decay

and prints the takes of each kind before -> after (with two probes), the swell's test as the second probe
measured it, and, on the recordings themselves, what each feature that could tell a rise without an attack
from a stroke gives on the candidates the first probe confirmed (the splits a rule could take back): each
group's range, the margin between the crescendos and the strokes, and the fewest candidates one threshold
gets wrong.

Usage: research/swell-margin.py build/bin/wash-probe [OTHER_PROBE] [--kits DIR] [--jobs N]
Needs sox and numpy; hydrogen-data, and for most cymbals hydrogen-drumkits and hydrogen-drumkits-effects
(scripts/install-deps.sh measure).
"""

import argparse
import concurrent.futures
import functools
import glob
import importlib.util
import os
import re
import subprocess
import tempfile

import numpy as np

np.seterr(divide="ignore", invalid="ignore")

_spec = importlib.util.spec_from_file_location("wash_margin", os.path.join(os.path.dirname(__file__),
                                                                           "wash-margin.py"))
wm = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(wm)

RATE, MS, MATCH = wm.RATE, wm.MS, wm.MATCH
RISES = (0.25, 0.3, 0.5, 0.8)
DEPTHS = (40.0, 45.0)
SHAPES = ("even", "quickening")
RING = 1.5  # seconds of the wash kept after the crescendo's peak
LEAD = 0.5  # wash_margin.placed()
TOM = re.compile(r"tom", re.I)
FLAM = re.compile(r"snare|tom|kick", re.I)
NOT_FLAM = re.compile(r"rim|stick|flam|roll|ghost|brush", re.I)


def crescendo(x, rise, depth, shape):
    """The wash of a cymbal struck once under a crescendo; None when too little of it is left."""
    first = int(np.argmax(np.abs(x) >= 0.02))
    start = first + int(0.3 * RATE)
    wash = x[start:]
    n = int(rise * RATE)
    if len(wash) < n + int(0.3 * RATE) or np.max(np.abs(wash)) < 1e-4:
        return None
    # The wash's own decay (its RMS over 100 ms) evened out under the rise, so that the crescendo is all
    # the rise there is; from its peak on it rings out as it did.
    k = int(0.1 * RATE)
    rms = np.sqrt(np.convolve(wash[:n + k] ** 2, np.ones(k) / k, mode="same")) + 1e-9
    u = np.arange(n) / n
    curve = u if shape == "even" else u ** 2
    gain = 10 ** (depth * (curve - 1) / 20) * rms[n] / rms[:n]
    out = wash[:n + int(RING * RATE)].copy()
    out[:n] *= gain
    fade = int(0.05 * RATE)
    out[-fade:] *= np.linspace(1.0, 0.0, fade)
    return 0.41 * out / np.max(np.abs(out))


def jobs_for(cymbals, decays, toms, flams):
    for path in cymbals:
        if wm.FIGURE.search(os.path.basename(path)):
            continue
        for speed in (1.0, 0.5):
            for rise in RISES:
                for depth in DEPTHS:
                    for shape in SHAPES:
                        yield ("crescendos", wm.kit_of(path), path, speed, (rise, depth, shape))
    for job in wm.jobs_for(cymbals, decays):
        if job[0] != "swells":
            yield job
    for path in toms:
        for after in (0.15, 0.25, 0.4):
            for level in (0.1, 0.2, 0.35):
                yield ("rings", wm.kit_of(path), path, after, level)
    for path in flams:
        for after in (0.075, 0.1, 0.12):
            for level in (0.35, 0.6, 1.0):
                yield ("flams", wm.kit_of(path), path, after, level)


def recording(job):
    kind, _, path, a, b = job
    if kind == "crescendos":
        sig = crescendo(wm.load(path, a), *b)
        return (None if sig is None else wm.placed(sig)), None
    # wash-margin's strokes over a decay: the same sound again `a` s after its stroke at gain `b`.
    return wm.recording(("decays" if kind in ("rings", "flams") else kind,) + job[1:])


def features(sig, c, start):
    """What each feature gives at candidate frame c of the take that starts at frame `start` (None too near
    the recording's ends)."""
    if c < 60 * MS or c + 10 * MS >= len(sig):
        return None
    level, hf = np.abs(sig), np.diff(sig, prepend=0.0) ** 2

    def mean(v, a, b):
        return v[c + a * MS:c + b * MS].mean()

    def ratio(v, a, b, ra, rb):
        ref = mean(v, ra, rb)
        return mean(v, a, b) / ref if ref > 0 else np.inf

    f = {}
    loudest = np.max(level[start:c]) if c > start else 0.0
    f["loudest 12 ms before / the take's loudest before"] = np.max(level[c - 12 * MS:c]) / loudest
    f["loudest 5 ms after / the take's loudest before"] = np.max(level[c:c + 5 * MS]) / loudest
    for gap, width in ((3, 10), (3, 20), (5, 20), (10, 20)):
        end = c - gap * MS
        if end - width * MS > start:
            f[f"loudest {gap + width}-{gap} ms before / the take's loudest before them"] = (
                np.max(level[end - width * MS:end]) / np.max(level[start:end]))
        else:  # the take is too young to tell
            f[f"loudest {gap + width}-{gap} ms before / the take's loudest before them"] = np.nan
    end = c - 3 * MS
    f["ms since the take's loudest, up to 3 ms before"] = (
        (end - start - np.argmax(level[start:end])) / MS if end > start else np.nan)
    f["loudest 13-3 ms before / the take's first 10 ms"] = (
        np.max(level[end - 10 * MS:end]) / np.max(level[start:start + 10 * MS]))
    energy = ratio(level, 0, 5, -12, 0)
    trend = ratio(level, -12, 0, -24, -12)
    f["energy ratio, 5 ms after / 12 ms before (today's)"] = energy
    f["energy ratio over the rise before, per ms"] = energy / trend ** (8.5 / 12)
    sq = sig ** 2
    d2 = np.diff(sig, n=2, prepend=[0.0, 0.0]) ** 2

    def change(v, a, b, ra, rb):
        """How much brighter the stretch [a, b) is than [ra, rb): the RMS of `v` against the RMS."""
        return np.sqrt(ratio(v, a, b, ra, rb) / ratio(sq, a, b, ra, rb))

    for (ra, rb, what) in ((-12, 0, "12 ms before"), (-50, -3, "50-3 ms before")):
        f[f"brightness change (first differences), 5 ms after / {what}"] = change(hf, 0, 5, ra, rb)
        f[f"brightness change (second differences), 5 ms after / {what}"] = change(d2, 0, 5, ra, rb)
        f[f"size of the log brightness change (first differences), 5 ms after / {what}"] = abs(np.log(change(hf, 0, 5, ra, rb)))
        f[f"larger size of the log brightness change (first or second), 5 ms after / {what}"] = max(
            abs(np.log(change(hf, 0, 5, ra, rb))), abs(np.log(change(d2, 0, 5, ra, rb))))
    rms_after = np.sqrt(mean(sq, 0, 5))
    crest_after = np.max(level[c:c + 5 * MS]) / rms_after
    crest_before = np.max(level[c - 12 * MS:c]) / np.sqrt(mean(sq, -12, 0))
    f["crest factor, 5 ms after"] = crest_after
    f["crest factor, 5 ms after / 12 ms before"] = crest_after / crest_before
    f["the loudest 1 ms after over the loudest 1 ms of the 12 before"] = (
        max(mean(level, k, k + 1) for k in range(0, 5)) / max(mean(level, k, k + 1) for k in range(-12, 0)))
    return f


def run(tools, job, work):
    try:
        sig, drop = recording(job)
    except subprocess.CalledProcessError:
        return job, None
    if sig is None:
        return job, None
    name = " ".join(map(str, job))
    per_tool = []
    for tool in tools:
        found, starts = wm.probe(tool, sig, name, work)
        if job[0] == "crescendos":
            # The takes after the first that start in the rise, and those in the ring-out after it.
            peak = int((LEAD + job[4][0]) * RATE)
            outcome = (sum(1 for s in starts[1:] if s <= peak), sum(1 for s in starts[1:] if s > peak))
            roles = ["swell" if c[0] <= peak + MATCH else "other" for c in found]
        else:
            outcome = any(abs(s - drop) <= MATCH for s in starts)
            roles = ["stroke" if abs(c[0] - drop) <= MATCH else "other" for c in found]
        per_tool.append((list(zip(found, roles)), outcome))
    # The candidates the first probe confirmed: the splits a rule for rises could take back.
    feats = []
    for c, role in per_tool[0][0]:
        start = c[0] - int(c[7] * MS) if c[7] >= 0 else 0
        feats.append(features(sig, c[0], start) if role != "other" and c[5] else None)
    return job, (per_tool, feats)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("probes", nargs="+")
    parser.add_argument("--kits", default="/usr/share/hydrogen/data/drumkits")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--dump", help="write every measured candidate's features to this file (JSON)")
    args = parser.parse_args()
    tools = [os.path.abspath(p) for p in args.probes]

    sounds = sorted(glob.glob(os.path.join(args.kits, "*", "*.wav")) +
                    glob.glob(os.path.join(args.kits, "*", "*.flac")))
    base = [os.path.basename(p) for p in sounds]
    cymbals = [p for p, b in zip(sounds, base) if wm.CYMBAL.search(b) and not wm.NOT_CYMBAL.search(b)]
    decays = [p for p, b in zip(sounds, base) if wm.DECAY.search(b) and not wm.NOT_DECAY.search(b)]
    toms = [p for p, b in zip(sounds, base) if TOM.search(b) and not NOT_FLAM.search(b)]
    flams = [p for p, b in zip(sounds, base) if FLAM.search(b) and not NOT_FLAM.search(b)]
    jobs = list(jobs_for(cymbals, decays, toms, flams))

    work = tempfile.mkdtemp(prefix="swell-margin-")
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        results = [(job, out) for job, out in pool.map(functools.partial(run, tools), jobs,
                                                        [work] * len(jobs), chunksize=4) if out is not None]
    os.rmdir(work)
    n = len(tools)
    cell = wm.cell
    if args.dump:
        import json
        with open(args.dump, "w") as out:
            json.dump([[list(map(str, job)), [[float(c[0]), {k: float(v) for k, v in f.items()}]
                                                for (c, _), f in zip(o[0][0][0], o[1]) if f is not None]]
                       for job, o in results], out)

    print("Cymbal washes under a crescendo (every take after the first is the swell split in its rise):\n")
    print("| speed | rise | crescendos | split in their rise | false takes in the rise | false takes in the "
          f"{RING:g} s of ring-out |")
    print("|---|---|---|---|---|---|")
    crescendos = [(j, o) for j, o in results if j[0] == "crescendos"]
    for speed in (1.0, 0.5):
        for rise in RISES:
            mine = [o for j, o in crescendos if j[3] == speed and j[4][0] == rise]
            print(f"| x{speed:g} | {rise:g} s | {len(mine)} | "
                  f"{cell(sum(1 for o in mine if o[0][t][1][0]) for t in range(n))} | "
                  f"{cell(sum(o[0][t][1][0] for o in mine) for t in range(n))} | "
                  f"{cell(sum(o[0][t][1][1] for o in mine) for t in range(n))} |")

    print("\nStrokes that must split:\n")
    print("| kind | strokes | taken |")
    print("|---|---|---|")
    for kind, what in (("drops", "dropped onto a cymbal's held wash 1.5 s after its stroke"),
                       ("decays", "over a snare's or closed hi-hat's hissy decay"),
                       ("rings", "a tom again 150-400 ms after its stroke, over its ring"),
                       ("flams", "a snare, tom or kick again 75-120 ms after its stroke")):
        mine = [o for j, o in results if j[0] == kind]
        print(f"| {what} | {len(mine)} | {cell(sum(o[0][t][1] for o in mine) for t in range(n))} |")

    # The swell's test as the second probe measured it, on the candidates the first one confirmed.
    if n > 1:
        print("\nThe swell's test on the candidates the first probe confirmed, as the second measured them "
              "(held: the take's loudest 30-10 ms before against its loudest before that; brightening: the "
              "5 ms after against the 50-3 ms before; swells: how many it took for one):\n")
        print("| kind | candidates | held | held, of those brightening under 2.3 | brightening of those held 0.74 "
              "or more | swells |")
        print("|---|---|---|---|---|---|")
        for kind in ("crescendos", "drops", "decays", "rings", "flams"):
            mine = [(j, o) for j, o in results if j[0] == kind]
            # Matched by frame: the second probe settles the same candidates until the first split.
            measured = [c for _, (per_tool, _) in mine
                        for wanted in [{c[0] for c, role in per_tool[0][0] if role != "other" and c[5]}]
                        for c, _ in per_tool[-1][0] if c[0] in wanted and len(c[8]) >= 3]
            held = [c[8][0] for c in measured]
            dull = [c[8][0] for c in measured if c[8][1] < 2.3]
            brightening = [c[8][1] for c in measured if c[8][0] >= 0.74]
            print(f"| {kind} | {len(measured)} | {wm.span(held)} | {wm.span(dull)} | {wm.span(brightening)} | "
                  f"{sum(1 for c in measured if c[8][2] == 1)} |")

    groups = {k: [] for k in ("crescendos", "drops", "decays", "rings", "flams")}
    for job, (_, feats) in results:
        groups[job[0]] += [f for f in feats if f is not None]
    stroke_kinds = ("drops", "decays", "rings", "flams")
    print(f"\nFeatures on the candidates the first probe confirmed: {len(groups['crescendos'])} in crescendos, "
          + ", ".join(f"{len(groups[k])} {k}" for k in stroke_kinds) + ":\n")
    print("| feature | crescendos | " + " | ".join(stroke_kinds) + " | margin | margin, 1 % of each group left "
          "out | fewest wrong by one threshold | there |")
    print("|---|---|" + "---|" * len(stroke_kinds) + "---|---|---|---|")
    names = list(groups["crescendos"][0].keys()) if groups["crescendos"] else []
    for name in names:
        def values(group):  # a figure that cannot be told (0 / 0, a take too young) is left out
            v = np.array([f[name] for f in groups[group]])
            return np.minimum(v[~np.isnan(v)], 1e300)

        s = values("crescendos")
        per = [values(k) for k in stroke_kinds]
        strokes = np.concatenate(per)

        def margin(lo, hi):
            up = np.percentile(strokes, lo) / np.percentile(s, hi)
            down = np.percentile(s, lo) / np.percentile(strokes, hi)
            return max(up, down)

        best, where = None, None
        for t in np.unique(np.concatenate([s, strokes])):
            w = min(np.sum(s >= t) + np.sum(strokes < t), np.sum(s < t) + np.sum(strokes >= t))
            if best is None or w < best:
                best, where = w, t
        print(f"| {name} | {wm.span(list(s))} | " + " | ".join(wm.span(list(p)) for p in per) +
              f" | {margin(0, 100):.2f} | {margin(1, 99):.2f} | {best} of {len(s) + len(strokes)} | "
              f"{wm.number(where)} |")


if __name__ == "__main__":
    main()
