#!/usr/bin/python3
"""Measures the margin of the wash rule on every long cymbal and ringing metal of the installed kits.

A weak candidate for a second hit (a rise over the take's recent past that no single frame makes twice
what came before) is a hit when the mean level of the 5 ms after it reaches 1.3 times the mean of the
12 ms before, or 3 times over a cymbal's wash: a ring as bright as a wash whose level has held (its last
12 ms within washHeldRatio of its level 200 ms earlier). This runs build/bin/wash-probe, which prints
what the detector measured for every candidate it settled, over three kinds of recording:

  swells   each cymbal struck once, at its own speed and slowed to half, clean and over -55 dBFS noise:
           every candidate is the wash swelling by itself, and must not split
  drops    soft strokes of the same cymbal dropped onto its wash 1.5 s after its stroke, at 1.5 to 8 times
           the wash's level, with a mallet's 4 ms rise and without: the stroke must split
  decays   soft strokes of snares and hi-hats 150 to 400 ms after a stroke of the same, over its hissy
           decay: the stroke must split

and prints, for each kind and kit, the held ratio (the level before the candidate against 200 ms
earlier) and the energy ratio of its candidates, and how many came out wrong.

Usage: tools/wash-margin.py build/bin/wash-probe [--kits DIR] [--jobs N]
Needs sox and numpy; hydrogen-data, and for most cymbals hydrogen-drumkits and hydrogen-drumkits-effects.
"""

import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import tempfile
import zlib

import numpy as np

RATE = 44100
CYMBAL = re.compile(r"crash|ride|china|splash|bell|cym|gong|chime|open", re.I)
NOT_CYMBAL = re.compile(r"cowbell|tambourine|shaker", re.I)
DECAY = re.compile(r"snare|hat|hh", re.I)
NOT_DECAY = re.compile(r"open|pedal|foot|rim|stick|flam|roll|ghost", re.I)
MATCH = int(0.015 * RATE)
NOISE_DB = -55.0


def load(path, speed=1.0):
    effects = ["rate", str(RATE)] + (["speed", str(speed), "rate", str(RATE)] if speed != 1.0 else [])
    raw = subprocess.run(["sox", path, "-t", "f32", "-c", "1", "-"] + effects, check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.float32).astype(np.float64)


def probe(tool, signal, name, work):
    path = os.path.join(work, f"{zlib.crc32(name.encode()):08x}.wav")
    data = np.clip(signal, -1.0, 1.0).astype(np.float32).tobytes()
    subprocess.run(["sox", "-t", "f32", "-r", str(RATE), "-c", "1", "-", "-e", "floating-point", path],
                   input=data, check=True)
    out = subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout
    os.remove(path)
    found, starts = [], []
    for line in out.splitlines():
        f = line.split()
        if f[0] == "candidate":
            found.append((int(f[1]), float(f[2]), float(f[3]), f[4] == "1", f[5] == "1", f[6] == "1"))
        else:
            starts.append(int(f[1]))
    return found, sorted(starts)


def with_noise(x, name):
    return x + 10 ** (NOISE_DB / 20) * np.random.default_rng(zlib.crc32(name.encode())).normal(0.0, 1.0, len(x))


def placed(sound, lead=0.5, trail=1.0):
    return np.concatenate([np.zeros(int(lead * RATE)), sound, np.zeros(int(trail * RATE))])


def kit_of(path):
    return os.path.basename(os.path.dirname(path))


def swell_jobs(files):
    for path in files:
        for speed in (1.0, 0.5):
            for clean in (True, False):
                yield ("swells", kit_of(path), path, speed, clean, None)


def drop_jobs(files):
    for path in files:
        for level in (1.5, 2.0, 3.0, 4.0, 6.0, 8.0):
            for mallet in (False, True):
                yield ("drops", kit_of(path), path, level, mallet, None)


def decay_jobs(files):
    for path in files:
        for after in (0.15, 0.25, 0.4):
            for level in (0.1, 0.2, 0.35):
                yield ("decays", kit_of(path), path, after, level, None)


def run(tool, job, work):
    kind, kit, path, a, b, _ = job
    name = f"{kind} {path} {a} {b}"
    try:
        x = load(path, a if kind == "swells" else 1.0)
    except subprocess.CalledProcessError:
        return job, None
    if kind == "swells":
        sig = placed(x)
        found, starts = probe(tool, sig if b else with_noise(sig, name), name, work)
        # Every recording after the first is the wash taken for a hit; the first 200 ms after the stroke
        # are too early for the wash rule to judge.
        stroke = starts[0] if starts else 0
        extra = [s - stroke for s in starts[1:]]
        return job, ([(c, "swell") for c in found], extra)

    first = int(np.argmax(np.abs(x) >= 0.02))
    stroke = x[first:].copy()
    if kind == "drops":
        at = first + int(1.5 * RATE)
        if at + int(0.1 * RATE) >= len(x):
            return job, ([], None)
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
    lead = int(0.5 * RATE)
    sig = placed(sig)
    drop = lead + at
    found, starts = probe(tool, sig, name, work)
    taken = any(abs(s - drop) <= MATCH for s in starts)
    return job, ([(c, "stroke" if abs(c[0] - drop) <= MATCH else "other") for c in found], taken)


def span(values):
    return f"{min(values):.2f}-{max(values):.2f}" if values else "-"


def decided(cands):
    """The held ratios of the candidates the wash rule decides: bright, old enough, and between the two
    energy ratios."""
    return [c[2] for c in cands if c[3] and c[2] >= 0 and 1.3 <= c[1] < 3.0]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("probe")
    parser.add_argument("--kits", default="/usr/share/hydrogen/data/drumkits")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    tool = os.path.abspath(args.probe)

    sounds = sorted(glob.glob(os.path.join(args.kits, "*", "*.wav")) +
                    glob.glob(os.path.join(args.kits, "*", "*.flac")))
    cymbals = [p for p in sounds if CYMBAL.search(os.path.basename(p)) and not NOT_CYMBAL.search(os.path.basename(p))]
    decays = [p for p in sounds if DECAY.search(os.path.basename(p)) and not NOT_DECAY.search(os.path.basename(p))]
    jobs = list(swell_jobs(cymbals)) + list(drop_jobs(cymbals)) + list(decay_jobs(decays))

    work = tempfile.mkdtemp(prefix="wash-margin-")
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = [(job, out) for job, out in pool.map(lambda j: run(tool, j, work), jobs) if out is not None]
    os.rmdir(work)

    print("Cymbals struck once (every take after the first is the wash taken for a hit):\n")
    print("| kit | speed | sounds | false takes, clean | of them within 200 ms of the stroke | "
          "false takes, -55 dBFS noise | held ratio decided by the wash rule |")
    print("|---|---|---|---|---|---|---|")
    swells = [(j, o) for j, o in results if j[0] == "swells"]
    for kit in sorted({j[1] for j, _ in swells}):
        for speed in (1.0, 0.5):
            mine = [(j, o) for j, o in swells if j[1] == kit and j[3] == speed]
            clean = [e for j, (_, extra) in mine if j[4] for e in extra]
            noisy = [e for j, (_, extra) in mine if not j[4] for e in extra]
            held = decided([c for _, (found, _) in mine for c, _ in found])
            print(f"| {kit} | x{speed:g} | {len(mine) // 2} | {len(clean)} | "
                  f"{sum(1 for e in clean if e < 0.2 * RATE)} | {len(noisy)} | {span(held)} |")

    print("\nSoft strokes dropped onto a cymbal's wash 1.5 s after its stroke:\n")
    print("| stroke's peak against the wash's | strokes | taken | taken, with a 4 ms rise |")
    print("|---|---|---|---|")
    drops = [(j, o) for j, o in results if j[0] == "drops" and o[1] is not None]
    for level in sorted({j[3] for j, _ in drops}):
        plain = [o[1] for j, o in drops if j[3] == level and not j[4]]
        mallet = [o[1] for j, o in drops if j[3] == level and j[4]]
        print(f"| {level:g} x | {len(plain)} | {sum(plain)} | {sum(mallet)} |")
    held = decided([c for j, (found, _) in drops for c, role in found if role == "stroke"])
    print(f"\nHeld ratio of the dropped strokes the wash rule decides: {span(held)} ({len(held)} strokes)")

    print("\nSoft strokes over a snare's or closed hi-hat's hissy decay:\n")
    print("| kit | sounds | strokes | taken | held ratio decided by the wash rule |")
    print("|---|---|---|---|---|")
    decay = [(j, o) for j, o in results if j[0] == "decays"]
    for kit in sorted({j[1] for j, _ in decay}):
        mine = [(j, o) for j, o in decay if j[1] == kit]
        held = decided([c for _, (found, _) in mine for c, role in found if role == "stroke"])
        print(f"| {kit} | {len({j[2] for j, _ in mine})} | {len(mine)} | {sum(o[1] for _, o in mine)} | "
              f"{span(held)} |")

    # Where washHeldRatio could sit instead: the candidates each threshold gets wrong.
    print("\nThe candidates a held-ratio threshold gets wrong (swells that split, strokes over a decay or a "
          "wash that do not):\n")
    print("| washHeldRatio | swells | strokes over a decay | strokes dropped onto a wash |")
    print("|---|---|---|---|")
    for threshold in (0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2):
        wrong = {"swells": 0, "decays": 0, "drops": 0}
        for job, (found, _) in results:
            for c, role in found:
                if role == "other":
                    continue
                wash = c[3] and c[2] >= 0 and c[2] >= threshold
                if (c[1] >= (3.0 if wash else 1.3)) != (job[0] != "swells"):
                    wrong[job[0]] += 1
        print(f"| {threshold:g} | {wrong['swells']} | {wrong['decays']} | {wrong['drops']} |")


if __name__ == "__main__":
    main()
