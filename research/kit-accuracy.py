#!/usr/bin/python3
"""Counts autosample's takes per stroke on real drum recordings.

Builds recordings from Debian's hydrogen-data GMRockKit (every instrument with its five velocity layers
played back to back, out of order, clean and over -55 dBFS RMS white noise), long cymbal recordings
(crash, open hi-hat and ride samples slowed down so that they ring for 5 s and longer, plus the kit's own
long ride strokes) and three recordings built to hold one awkward sound each (a damped kick whose beater
rattles, a ride washing around the start threshold past 5 s, open hi-hats with a quiet ring that lasts
into the next stroke), runs autosample over each and compares its takes with the strokes placed:

  exact            one take per stroke, each starting within 15 ms of its stroke, quietest first
  +N extra         takes that start where no stroke begins (a tail or a rattle taken for a hit)
  -N missed        strokes without a take
  N cut            takes of a clean recording that end before their stroke has fallen below -50 dBFS
                   (or below its own end level, 0.6 % of its peak, when that is higher) or the next
                   stroke begins, short of the 5 s limit
  order            the takes are not quietest first (by 0.72 x peak + 0.28 x RMS of each stroke)

Usage: research/kit-accuracy.py AUTOSAMPLE [--kit DIR] [--work DIR] [--only NAME]
       research/kit-accuracy.py BEFORE AFTER [...]      each cell then reads "before -> after"
Needs sox, numpy and hydrogen-data (scripts/install-deps.sh test). The noise is seeded by the recording's
name, so a run repeats exactly. Debian's numpy is only visible to the system interpreter, hence /usr/bin/python3.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

import numpy as np

RATE = 44100
LAYERS = ["Med", "Softest", "Hardest", "Soft", "Hard"]  # out of order, so that the grid has to sort
RIDE24 = ["3", "1", "5", "2", "4"]
KIT = [
    "Kick", "Snare", "SnareRimshot", "SideStick", "Tom1", "Tom2", "TomFloor", "HatClosed", "HatPedal",
    "HatSemiOpen", "HatOpen", "Crash", "Splash", "Ride", "Bell", "Cowbell",
]
NOISE_DB = -55.0
LEAD_IN = 1.0  # seconds before the first stroke: lets a noise floor be learnt
TRAIL = 2.0
SILENCE = 10 ** (-50 / 20)  # the fixed end rule's level
MATCH = 0.015
LIMIT = 4.99  # a take lasts at most 5 s, pre-roll included


def load(path, speed=1.0):
    effects = ["speed", str(speed), "rate", str(RATE)] if speed != 1.0 else []
    raw = subprocess.run(["sox", path, "-t", "f32", "-c", "1", "-"] + effects, check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.float32).astype(np.float64)


def write_wav(path, samples):
    full_scale = 1.0 - 2.0 ** -23  # the largest 24-bit sample
    data = np.clip(samples, -full_scale, full_scale).astype(np.float32).tobytes()
    subprocess.run(["sox", "-t", "f32", "-r", str(RATE), "-c", "1", "-", "-b", "24", path], input=data,
                   check=True)


class Recording:
    """Strokes placed back to back after a lead-in, with where each one starts and dies away."""

    def __init__(self, name, strokes):
        self.name = name
        total = int(LEAD_IN * RATE) + sum(len(s) for s in strokes) + int(TRAIL * RATE)
        self.clean = np.zeros(total)
        self.onsets, self.loudness, self.quiet_at = [], [], []
        at = int(LEAD_IN * RATE)
        for s in strokes:
            first = int(np.argmax(np.abs(s) >= 0.02))  # where the detector can first hear it
            self.clean[at:at + len(s)] += s
            peak = float(np.max(np.abs(s)))
            loud = np.nonzero(np.abs(s) >= max(SILENCE, 0.006 * peak))[0]
            last = loud[-1] if len(loud) else first
            # The grid's loudness measure, over about what a take keeps of the stroke.
            start = max(0, first - int(0.004 * RATE))
            kept = s[start:min(last + int(0.08 * RATE), start + int(LIMIT * RATE))]
            self.onsets.append((at + first) / RATE)
            self.loudness.append(0.72 * peak + 0.28 * float(np.sqrt(np.mean(kept ** 2))))
            self.quiet_at.append((at + last) / RATE)
            at += len(s)

    def noisy(self):
        rms = 10 ** (NOISE_DB / 20)
        return self.clean + rms * noise(self.name + " noise", len(self.clean))


def recordings(kit, only):
    out = []
    for name in KIT:
        out.append(Recording(name, [load(os.path.join(kit, f"{name}-{v}.wav")) for v in LAYERS]))
    out.append(Recording("24Ride (4.3-7.9 s)", [load(os.path.join(kit, f"24Ride-{v}.wav")) for v in RIDE24]))
    # Slowed down, the kit's cymbals ring as long as a big cymbal does; the fluctuations of their wash
    # stay those of a real recording.
    for name, source, speed in [("long crash (Crash x0.4, 5.0-5.6 s)", "Crash", 0.4),
                                ("long open hat (HatOpen x0.2, 4.0-5.0 s)", "HatOpen", 0.2)]:
        out.append(Recording(name, [load(os.path.join(kit, f"{source}-{v}.wav"), speed) for v in LAYERS]))
    out.append(Recording("long ride (24Ride x0.7, 6.1-11.3 s)",
                         [load(os.path.join(kit, f"24Ride-{v}.wav"), 0.7) for v in RIDE24]))
    out += built_recordings(kit)
    return [r for r in out if only is None or only.lower() in r.name.lower()]


def noise(name, n):
    return np.random.default_rng(zlib.crc32(name.encode())).normal(0.0, 1.0, n)


def normalised(x):
    return x / np.max(np.abs(x))


def t(n):
    """The times of n frames, in seconds."""
    return np.arange(n) / RATE


def built_recordings(kit):
    out = []

    # The kit's kicks damped like a muffled kick (-30 dB 130 ms after the stroke), each with a beater
    # rattle 130 ms after its stroke: a 3.5 kHz click 25 dB below the stroke's peak, about twice the level
    # of the kick's last few milliseconds before it.
    strokes = []
    for v in LAYERS:
        x = load(os.path.join(kit, f"Kick-{v}.wav"))
        first = int(np.argmax(np.abs(x) >= 0.02))
        x = x * np.exp(-np.maximum(0, np.arange(len(x)) - first) / (0.055 * RATE))
        at, n = first + int(0.13 * RATE), int(0.003 * RATE)
        x[at:at + n] += np.max(np.abs(x)) * 10 ** (-25 / 20) * np.exp(-t(n) / 0.0004) * np.cos(
            2 * np.pi * 3500 * t(n))
        strokes.append(x)
    out.append(Recording("damped Kick with beater rattle (built)", strokes))

    # Loud rides whose wash, swelling and sinking by 40 % about twice a second, is still around the start
    # threshold when a take reaches 5 s.
    name = "ride washing past 5 s (synthetic, 9 s)"
    n = int(9 * RATE)
    env = np.exp(-t(n) / 1.4) * (1 + 0.4 * np.sin(2 * np.pi * 1.7 * t(n)))
    wash = noise(name, n * 5)
    out.append(Recording(name, [level * normalised(env * wash[k * n:(k + 1) * n])
                                for k, level in enumerate([0.8, 0.6, 0.95, 0.7, 0.9])]))

    # Open hi-hats 4.5 s apart: a noisy wash and a 3.1 kHz ring 42 dB below it that dies slowly and is
    # still sounding below -50 dBFS when the next stroke comes.
    name = "open hat with a long quiet ring (synthetic, 4.5 s)"
    n = int(4.5 * RATE)
    hiss = noise(name, n * 5)
    out.append(Recording(name, [
        level * (normalised(np.exp(-t(n) / 0.15) * hiss[k * n:(k + 1) * n]) +
                 10 ** (-42 / 20) * np.exp(-t(n) / 5.0) * np.cos(2 * np.pi * 3100 * t(n)))
        for k, level in enumerate([0.6, 0.45, 0.75, 0.5, 0.7])]))
    return out


def run_tool(tool, wav, folder):
    result = subprocess.run([tool, wav, "-o", folder, "--base", "take", "--json", "-q"], capture_output=True,
                            text=True)
    if result.returncode not in (0, 1):
        sys.exit(f"{tool} failed on {wav}: {result.stderr}")
    return json.loads(result.stdout)["takes"]


def judge(rec, takes, clean):
    """One cell of the table."""
    used = [False] * len(rec.onsets)
    extra = cut = 0
    order = []
    for t in takes:
        onset = t["onsetSeconds"]
        hits = [i for i, o in enumerate(rec.onsets) if abs(onset - o) < MATCH and not used[i]]
        if not hits:
            extra += 1
            continue
        i = hits[0]
        used[i] = True
        order.append(rec.loudness[i])
        end = onset + t["lengthMs"] / 1000.0
        next_onset = rec.onsets[i + 1] if i + 1 < len(rec.onsets) else float("inf")
        if clean and end < min(rec.quiet_at[i], next_onset - MATCH, onset + LIMIT):
            cut += 1
    missed = used.count(False)
    words = []
    if extra:
        words.append(f"+{extra} extra")
    if missed:
        words.append(f"-{missed} missed")
    if cut:
        words.append(f"{cut} cut")
    if order != sorted(order):
        words.append("order")
    return f"{len(takes)} " + (", ".join(words) if words else "exact")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tools", nargs="+", help="autosample, or the one before and the one after")
    parser.add_argument("--kit", default="/usr/share/hydrogen/data/drumkits/GMRockKit")
    parser.add_argument("--work", help="keep the recordings and takes in this folder")
    parser.add_argument("--only", help="only the recordings whose name contains this")
    args = parser.parse_args()
    if len(args.tools) > 2:
        parser.error("at most two programs: before and after")
    if not os.path.isdir(args.kit):
        sys.exit(f"{args.kit} not found (Debian package hydrogen-data)")

    work = args.work or tempfile.mkdtemp(prefix="kit-accuracy-")
    os.makedirs(work, exist_ok=True)
    print(f"| recording | strokes | clean | {NOISE_DB:.0f} dBFS noise |")
    print("|---|---|---|---|")
    try:
        for n, rec in enumerate(recordings(args.kit, args.only)):
            cells = []
            for clean in (True, False):
                wav = os.path.join(work, f"{n:02d}-{'clean' if clean else 'noise'}.wav")
                write_wav(wav, rec.clean if clean else rec.noisy())
                results = []
                for k, tool in enumerate(args.tools):
                    folder = os.path.join(work, f"{n:02d}-{'clean' if clean else 'noise'}-{k}")
                    shutil.rmtree(folder, ignore_errors=True)
                    os.makedirs(folder)
                    results.append(judge(rec, run_tool(os.path.abspath(tool), wav, folder), clean))
                cells.append(" -> ".join(results))
            print(f"| {rec.name} | {len(rec.onsets)} | {cells[0]} | {cells[1]} |", flush=True)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
