#!/usr/bin/python3
"""Measures the wash rule on every long cymbal and ringing metal of the installed kits.

A weak candidate for a second hit (a rise over the take's recent past that no single frame makes twice
what came before) is a hit when the mean level of the 5 ms after it reaches 1.3 times the mean of the
12 ms before; over a ring as bright as a wash it must also pass the wash's test (DetectorTuning.h). This
runs build/bin/wash-probe, which prints what the detector measured for every candidate it settled, over
three kinds of recording:

  swells   each cymbal struck once, at its own speed and slowed to half, clean and over -55 dBFS noise:
           every candidate is the wash swelling by itself, and must not split
  drops    soft strokes of the same cymbal dropped onto its wash 1.5 s after its stroke, at 1.5 to 8 times
           the wash's level, with a mallet's 4 ms rise and without: the stroke must split
  decays   soft strokes of snares and hi-hats 150 to 400 ms after a stroke of the same, over its hissy
           decay: the stroke must split

and prints the takes of each kind and kit, the figure the wash's test measured, and how many candidates
each threshold of it would get wrong. With two probes (two builds) every count reads "before -> after"
and the figures are the second one's.

--features also measures, on the recordings themselves, what each candidate feature that could tell a
stroke from a swell gives on the candidates a wash rule decides (bright, with 1.3 times the energy, in a
take at least 212 ms old): each group's range, the margin between swells and strokes, and the fewest
candidates a single threshold gets wrong.

Usage: research/wash-margin.py build/bin/wash-probe [OTHER_PROBE] [--features] [--kits DIR] [--jobs N]
Needs sox and numpy; hydrogen-data, and for most cymbals hydrogen-drumkits and hydrogen-drumkits-effects.
"""

import argparse
import concurrent.futures
import functools
import glob
import os
import re
import subprocess
import tempfile
import zlib

import numpy as np

# A ratio to a silent stretch is infinite on purpose.
np.seterr(divide="ignore", invalid="ignore")

RATE = 44100
MS = RATE // 1000
CYMBAL = re.compile(r"crash|ride|china|splash|bell|cym|gong|chime|open", re.I)
NOT_CYMBAL = re.compile(r"cowbell|tambourine|shaker", re.I)
# The Black Pearl's "Flink" cymbals are each a figure of three strokes (the second 70-90 ms after the
# first, the third 150-170 ms after it): their takes are strokes, not the wash swelling.
FIGURE = re.compile(r"flink", re.I)
DECAY = re.compile(r"snare|hat|hh", re.I)
NOT_DECAY = re.compile(r"open|pedal|foot|rim|stick|flam|roll|ghost", re.I)
MATCH = int(0.015 * RATE)
NOISE_DB = -55.0
HELD_RATIO = 0.7  # washHeldRatio
THRESHOLDS = (2.0, 2.4, 2.8, 3.2, 3.4, 3.6, 3.8, 4.0, 4.4, 5.0)


def load(path, speed=1.0):
    effects = ["rate", str(RATE)] + (["speed", str(speed), "rate", str(RATE)] if speed != 1.0 else [])
    raw = subprocess.run(["sox", path, "-t", "f32", "-c", "1", "-"] + effects, check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.float32).astype(np.float64)


def probe(tool, signal, name, work):
    path = os.path.join(work, f"{zlib.crc32((tool + name).encode()):08x}.wav")
    data = np.clip(signal, -1.0, 1.0).astype(np.float32).tobytes()
    subprocess.run(["sox", "-t", "f32", "-r", str(RATE), "-c", "1", "-", "-e", "floating-point", path],
                   input=data, check=True)
    out = subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout
    os.remove(path)
    found, starts = [], []
    for line in out.splitlines():
        f = line.split()
        if f[0] == "candidate":
            # frame, energy ratio, held ratio, bright, over a wash, confirmed, the wash's rise (a probe
            # that has none: -1) and any further figures
            found.append((int(f[1]), float(f[2]), float(f[3]), f[4] == "1", f[5] == "1", f[6] == "1",
                          float(f[7]) if len(f) > 7 else -1.0, tuple(float(v) for v in f[8:])))
        else:
            starts.append(int(f[1]))
    starts.sort()
    # How old the take holding each candidate was: from the last take that started before it. It goes in
    # before the probe's further figures (the swell's test, research/swell-margin.py).
    aged = []
    for c in found:
        before = [s for s in starts if s <= c[0] - MATCH]
        aged.append(c[:7] + ((c[0] - before[-1]) / MS if before else -1.0, c[7]))
    return aged, starts


def with_noise(x, name):
    return x + 10 ** (NOISE_DB / 20) * np.random.default_rng(zlib.crc32(name.encode())).normal(0.0, 1.0, len(x))


def placed(sound, lead=0.5, trail=1.0):
    return np.concatenate([np.zeros(int(lead * RATE)), sound, np.zeros(int(trail * RATE))])


def kit_of(path):
    return os.path.basename(os.path.dirname(path))


def jobs_for(cymbals, decays):
    for path in cymbals:
        for speed in (1.0, 0.5):
            for clean in (True, False):
                yield ("swells", kit_of(path), path, speed, clean)
    for path in cymbals:
        for level in (1.5, 2.0, 3.0, 4.0, 6.0, 8.0):
            for mallet in (False, True):
                yield ("drops", kit_of(path), path, level, mallet)
    for path in decays:
        for after in (0.15, 0.25, 0.4):
            for level in (0.1, 0.2, 0.35):
                yield ("decays", kit_of(path), path, after, level)


def recording(job):
    """The recording a job plays, and the frame of the stroke it drops (None for a single cymbal)."""
    kind, _, path, a, b = job
    name = f"{kind} {path} {a} {b}"
    x = load(path, a if kind == "swells" else 1.0)
    if kind == "swells":
        sig = placed(x)
        return (sig if b else with_noise(sig, name)), None
    first = int(np.argmax(np.abs(x) >= 0.02))
    stroke = x[first:].copy()
    if kind == "drops":
        at = first + int(1.5 * RATE)
        if at + int(0.1 * RATE) >= len(x):
            return None, None
        wash = np.max(np.abs(x[at - int(0.05 * RATE):at]))
        gain = a * wash / np.max(np.abs(stroke[:int(0.01 * RATE)]))
        if b:
            n = int(0.004 * RATE)
            stroke[:n] *= np.arange(n) / n
    else:
        at = first + int(a * RATE)
        gain = b
    sig = np.zeros(max(len(x), at + len(stroke)))
    sig[:len(x)] += x
    sig[at:at + len(stroke)] += gain * stroke
    return placed(sig), int(0.5 * RATE) + at


def one_pole(x, hz):
    a = np.exp(-2 * np.pi * hz / RATE)
    y, state = np.empty_like(x), 0.0
    for i, v in enumerate(x):
        state = a * state + (1 - a) * v
        y[i] = state
    return y


HELD = "held ratio, 12 ms before / 200 ms earlier (today's wash test)"


def features(sig, c):
    """The candidate features measured on the recording at candidate frame c (None too near its ends)."""
    if c < 260 * MS or c + 30 * MS >= len(sig):
        return None
    level, hf = np.abs(sig), np.diff(sig, prepend=0.0) ** 2

    def mean(v, a, b):
        return v[c + a * MS:c + b * MS].mean()

    def ratio(v, a, b, ra, rb):
        ref = mean(v, ra, rb)
        return mean(v, a, b) / ref if ref > 0 else np.inf

    def chunks(v, a, b):  # 1 ms chunk means from a to b ms
        return np.array([mean(v, k, k + 1) for k in range(a, b)])

    f = {}
    f["energy ratio, 5 ms after / 12 ms before (today's)"] = ratio(level, 0, 5, -12, 0)
    earlier = np.max(level[c - 212 * MS:c - 200 * MS])
    f[HELD] = np.max(level[c - 12 * MS:c]) / earlier if earlier > 0 else np.inf
    f["level, 10 ms after / 50-3 ms before"] = ratio(level, 0, 10, -50, -3)
    f["first-difference energy, 10 ms after / 50-3 ms before"] = ratio(hf, 0, 10, -50, -3)
    pre, post = chunks(hf, -60, -3), chunks(hf, 0, 5)
    f["first-difference energy, local z-score (1 ms, 60-3 ms before)"] = (
        (post.max() - pre.mean()) / pre.std() if pre.std() > 0 else np.inf)
    f["first-difference energy, 5 ms after / its max 60-3 ms before"] = (
        post.max() / pre.max() if pre.max() > 0 else np.inf)
    f["rise time, candidate to its peak in 5 ms (ms)"] = np.argmax(level[c:c + 5 * MS]) / MS
    segment = sig[c - 70 * MS:c + 6 * MS]
    low, mid, high = one_pole(segment, 500), one_pole(segment, 2000), one_pole(segment, 6000)
    bands = [low, mid - low, high - mid, segment - high]
    energy = np.array([[np.sum(b[k * MS:(k + 1) * MS] ** 2) for k in range(len(segment) // MS)]
                       for b in bands]) + 1e-12
    flux = np.sum(np.maximum(0.0, np.diff(np.log(energy), axis=1)), axis=0)
    f["band flux (4 one-pole bands), 5 ms after / its max 60-3 ms before"] = (
        flux[69:74].max() / flux[9:66].max())
    f["level lasting, least 5 ms mean up to 20 ms / 50-3 ms before"] = min(
        ratio(level, k, k + 5, -50, -3) for k in (0, 5, 10, 15))
    f["level x first-difference RMS, 10 ms after / 50-3 ms before"] = (
        ratio(level, 0, 10, -50, -3) * np.sqrt(ratio(hf, 0, 10, -50, -3)))
    f["level x first-difference RMS, 5 ms after / 50-3 ms before (chosen)"] = (
        ratio(level, 0, 5, -50, -3) * np.sqrt(ratio(hf, 0, 5, -50, -3)))
    return f


def run(tools, measure, job, work):
    try:
        sig, drop = recording(job)
    except subprocess.CalledProcessError:
        return job, None
    if sig is None:
        return job, None
    name = " ".join(map(str, job))
    per_tool = []
    for tool in tools:
        found, starts = probe(tool, sig, name, work)
        if drop is None:
            # Every recording after the first is the wash taken for a hit.
            stroke = starts[0] if starts else 0
            outcome = [s - stroke for s in starts[1:]]
            roles = ["swell"] * len(found)
        else:
            outcome = any(abs(s - drop) <= MATCH for s in starts)
            roles = ["stroke" if abs(c[0] - drop) <= MATCH else "other" for c in found]
        per_tool.append((list(zip(found, roles)), outcome))
    feats = None
    if measure:
        found = per_tool[-1][0]
        feats = [features(sig, c[0]) if role != "other" and c[1] >= 1.3 and c[3] and c[7] >= 212 else None
                 for c, role in found]
    return job, (per_tool, feats)


def number(v):
    return "inf" if v > 1e12 else f"{v:.2f}" if v < 100 else f"{v:.0f}"


def span(values):
    return f"{number(min(values))}-{number(max(values))}" if values else "-"


def cell(values):
    return " -> ".join(str(v) for v in values)


def tested(cands):
    """The rises of the candidates the wash's test judged."""
    return [c[6] for c in cands if c[6] >= 0]


def feature_table(results, held_only):
    groups = {"swells": [], "decays": [], "drops": []}
    for job, (per_tool, feats) in results:
        if job[0] == "swells" and FIGURE.search(os.path.basename(job[2])):
            continue
        groups[job[0]] += [f for f in feats if f is not None and (not held_only or f[HELD] >= HELD_RATIO)]
    names = [n for n in (groups["swells"][0].keys() if groups["swells"] else []) if not held_only or n != HELD]
    which = (f"the wash rule judges (as above, and held at {HELD_RATIO:g} or more)" if held_only else
             "a wash rule decides (bright, 1.3 times the energy, the take at least 212 ms old)")
    print(f"\nCandidate features on the candidates {which}: {len(groups['swells'])} swells, "
          f"{len(groups['decays'])} strokes over a decay, {len(groups['drops'])} strokes dropped onto a wash:\n")
    print("| feature | swells | strokes over a decay | strokes onto a wash | margin | margin, 5 % of each "
          "group left out | fewest wrong by one threshold |")
    print("|---|---|---|---|---|---|---|")
    for name in names:
        def values(group):
            return np.array([f[name] for f in groups[group]])

        s, decay, drop = values("swells"), values("decays"), values("drops")
        strokes = np.concatenate([decay, drop])

        # The margin is the lowest stroke against the highest swell (above 1: a gap, below: an overlap);
        # for a figure that swells have higher, the other way round.
        def margin(lo, hi):
            up = np.percentile(strokes, lo) / np.percentile(s, hi)
            down = np.percentile(s, lo) / np.percentile(strokes, hi)
            return max(up, down)

        wrong = []
        for t in np.unique(np.concatenate([s, strokes])):
            wrong.append(min(np.sum(s >= t) + np.sum(strokes < t), np.sum(s < t) + np.sum(strokes >= t)))
        print(f"| {name} | {span(list(s))} | {span(list(decay))} | {span(list(drop))} | {margin(0, 100):.2f} | "
              f"{margin(5, 95):.2f} | {min(wrong)} of {len(s) + len(strokes)} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("probes", nargs="+")
    parser.add_argument("--features", action="store_true")
    parser.add_argument("--kits", default="/usr/share/hydrogen/data/drumkits")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    tools = [os.path.abspath(p) for p in args.probes]

    sounds = sorted(glob.glob(os.path.join(args.kits, "*", "*.wav")) +
                    glob.glob(os.path.join(args.kits, "*", "*.flac")))
    cymbals = [p for p in sounds if CYMBAL.search(os.path.basename(p)) and not NOT_CYMBAL.search(os.path.basename(p))]
    decays = [p for p in sounds if DECAY.search(os.path.basename(p)) and not NOT_DECAY.search(os.path.basename(p))]
    jobs = list(jobs_for(cymbals, decays))

    work = tempfile.mkdtemp(prefix="wash-margin-")
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        results = [(job, out) for job, out in pool.map(functools.partial(run, tools, args.features), jobs,
                                                        [work] * len(jobs), chunksize=4) if out is not None]
    os.rmdir(work)
    n = len(tools)

    print("Cymbals struck once (every take after the first is the wash taken for a hit):\n")
    print("| kit | speed | sounds | false takes, clean | of them within 200 ms of the stroke | "
          "false takes, -55 dBFS noise | the wash's test on its candidates |")
    print("|---|---|---|---|---|---|---|")
    swells = [(j, o) for j, o in results if j[0] == "swells" and not FIGURE.search(os.path.basename(j[2]))]
    for kit in sorted({j[1] for j, _ in swells}):
        for speed in (1.0, 0.5):
            mine = [(j, o) for j, o in swells if j[1] == kit and j[3] == speed]
            clean = [[e for j, o in mine if j[4] for e in o[0][t][1]] for t in range(n)]
            noisy = [[e for j, o in mine if not j[4] for e in o[0][t][1]] for t in range(n)]
            figure = tested([c for _, o in mine for c, _ in o[0][-1][0]])
            print(f"| {kit} | x{speed:g} | {len(mine) // 2} | {cell(len(c) for c in clean)} | "
                  f"{cell(sum(1 for e in c if e < 0.2 * RATE) for c in clean)} | "
                  f"{cell(len(c) for c in noisy)} | {span(figure)} |")
    figures = [(j, o) for j, o in results if j[0] == "swells" and FIGURE.search(os.path.basename(j[2]))]
    if figures:
        print(f"\nThe Black Pearl's {len(figures) // 4} Flink cymbals, each a figure of three strokes, left out "
              "above: takes after the first, clean and over noise, at their own speed: "
              f"{cell(sum(len(o[0][t][1]) for j, o in figures if j[3] == 1.0) for t in range(n))}; "
              f"slowed: {cell(sum(len(o[0][t][1]) for j, o in figures if j[3] == 0.5) for t in range(n))} "
              f"(of {2 * sum(1 for j, _ in figures if j[3] == 1.0)} strokes after the first).")

    print("\nSoft strokes dropped onto a cymbal's wash 1.5 s after its stroke:\n")
    print("| stroke's peak against the wash's | strokes | taken | taken, with a 4 ms rise |")
    print("|---|---|---|---|")
    drops = [(j, o) for j, o in results if j[0] == "drops"]
    for level in sorted({j[3] for j, _ in drops}):
        plain = [o for j, o in drops if j[3] == level and not j[4]]
        mallet = [o for j, o in drops if j[3] == level and j[4]]
        print(f"| {level:g} x | {len(plain)} | {cell(sum(o[0][t][1] for o in plain) for t in range(n))} | "
              f"{cell(sum(o[0][t][1] for o in mallet) for t in range(n))} |")
    figure = tested([c for _, o in drops for c, role in o[0][-1][0] if role == "stroke"])
    print(f"\nThe wash's test on the dropped strokes it judged: {span(figure)} ({len(figure)} strokes)")

    print("\nSoft strokes over a snare's or closed hi-hat's hissy decay:\n")
    print("| kit | sounds | strokes | taken | the wash's test on the strokes |")
    print("|---|---|---|---|---|")
    decay = [(j, o) for j, o in results if j[0] == "decays"]
    for kit in sorted({j[1] for j, _ in decay}):
        mine = [o for j, o in decay if j[1] == kit]
        figure = tested([c for o in mine for c, role in o[0][-1][0] if role == "stroke"])
        print(f"| {kit} | {len({j[2] for j, _ in decay if j[1] == kit})} | {len(mine)} | "
              f"{cell(sum(o[0][t][1] for o in mine) for t in range(n))} | {span(figure)} |")

    # Where washRiseRatio could sit instead: the candidates each threshold gets wrong, from what the
    # (last) probe measured; a verdict changed this way would not change the candidates after it.
    print("\nThe candidates a threshold of the wash's test gets wrong (swells that split, strokes over a decay "
          "or a wash that do not):\n")
    print("| washRiseRatio | swells | strokes over a decay | strokes dropped onto a wash |")
    print("|---|---|---|---|")

    def wrong(t, split):
        counts = {"swells": 0, "decays": 0, "drops": 0}
        for job, (per_tool, _) in results:
            if job[0] == "swells" and FIGURE.search(os.path.basename(job[2])):
                continue
            for c, role in per_tool[t][0]:
                if role != "other" and split(c) != (job[0] != "swells"):
                    counts[job[0]] += 1
        return f"{counts['swells']} | {counts['decays']} | {counts['drops']}"

    if n > 1:
        print(f"| (the first probe's own verdicts) | {wrong(0, lambda c: c[5])} |")
    for threshold in THRESHOLDS:
        print(f"| {threshold:g} | "
              f"{wrong(-1, lambda c: c[1] >= 1.3 and c[6] >= threshold if c[4] else c[5])} |")

    if args.features:
        feature_table(results, False)
        feature_table(results, True)


if __name__ == "__main__":
    main()
