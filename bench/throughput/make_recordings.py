#!/usr/bin/python3
"""Writes the long recordings the throughput benchmark reads: drum hits from Debian's hydrogen-data
(GMRockKit) every 5 s, mostly quiet frames between them over a faint noise floor (-75 dBFS), 48 kHz 24-bit.

- snare-stereo.wav: 10 minutes of snare hits in stereo (a little level and delay apart).
- session-16ch.wav: 10 minutes of a 16-mic session, kick and snare taking turns: kick in and out, snare top
  and bottom, eight close mics that hear only bleed, a stereo overhead pair and a stereo room pair at their
  own delays and levels.
- session-16ch/mic01.wav ... mic16.wav: the same session as 16 mono files.

120 hits in 10 minutes, so that `autosample --all-takes` keeps every hit and reads the whole file.
Deterministic: the same files on every run.

Usage: make_recordings.py OUT_DIR [MINUTES]"""
import os
import subprocess
import sys

import numpy as np

KIT = "/usr/share/hydrogen/data/drumkits/GMRockKit"
RATE = 48000
LAYERS = ["Softest", "Soft", "Med", "Hard", "Hardest"]
HIT_SPACING_S = 5.0
NOISE_DB = -75.0
CHUNK = RATE * 10


def read_wav(path):
    raw = subprocess.run(["sox", path, "-t", "f32", "-e", "floating-point", "-r", str(RATE), "-", "rate", "-v"],
                         check=True, capture_output=True).stdout
    channels = int(subprocess.run(["soxi", "-c", path], check=True, capture_output=True, text=True).stdout)
    return np.frombuffer(raw, dtype="<f4").reshape(-1, channels)[:, 0].astype(np.float64)


def sounds(drum):
    return [read_wav(f"{KIT}/{drum}-{layer}.wav") for layer in LAYERS]


# Per channel: (drum, gain, delay in ms) for every drum the mic hears.
def stereo_mics():
    return [[("snare", 1.0, 0.0)], [("snare", 0.9, 0.15)]]


def session_mics():
    mics = [[("kick", 1.0, 0.0), ("snare", 0.03, 1.2)],   # kick in
            [("kick", 0.7, 0.4), ("snare", 0.04, 1.0)],   # kick out
            [("snare", 1.0, 0.0), ("kick", 0.05, 1.1)],   # snare top
            [("snare", 0.6, 0.3), ("kick", 0.06, 0.9)]]   # snare bottom
    for k in range(8):                                     # toms, hi-hat, ride: bleed only
        mics.append([("kick", 0.02 + 0.004 * k, 1.5 + 0.2 * k), ("snare", 0.05 - 0.003 * k, 0.8 + 0.3 * k)])
    mics += [[("kick", 0.25, 3.1), ("snare", 0.4, 2.6)],   # overheads
             [("kick", 0.23, 3.4), ("snare", 0.36, 2.9)],
             [("kick", 0.12, 9.5), ("snare", 0.15, 10.2)],  # room
             [("kick", 0.11, 10.1), ("snare", 0.14, 9.8)]]
    return mics


def hits(minutes, drums):
    rng = np.random.default_rng(7)
    out = []
    for i in range(int(minutes * 60 / HIT_SPACING_S)):
        at = int((0.5 + i * HIT_SPACING_S + rng.uniform(0, 1.0)) * RATE)
        out.append((at, drums[i % len(drums)], int(rng.integers(len(LAYERS))), rng.uniform(0.45, 1.0)))
    return out


class Writer:
    def __init__(self, path, channels):
        self.proc = subprocess.Popen(["sox", "-V1", "-t", "raw", "-e", "signed", "-b", "32", "-r", str(RATE),
                                      "-c", str(channels), "-", "-D", "-b", "24", path], stdin=subprocess.PIPE)

    def write(self, block):
        q = np.clip(np.round(block * 8388608.0), -8388608, 8388607).astype("<i4") << 8
        self.proc.stdin.write(np.ascontiguousarray(q).tobytes())

    def close(self):
        self.proc.stdin.close()
        if self.proc.wait() != 0:
            sys.exit("sox failed")


def render(mics, minutes, writers, seed):
    samples = {drum: sounds(drum.capitalize()) for drum in {d for mic in mics for d, _, _ in mic}}
    events = hits(minutes, sorted(samples))
    total = int(minutes * 60 * RATE)
    rng = np.random.default_rng(seed)
    noise = 10 ** (NOISE_DB / 20)
    for a in range(0, total, CHUNK):
        b = min(total, a + CHUNK)
        block = rng.standard_normal((b - a, len(mics))) * noise
        for at, drum, layer, gain in events:
            sound = samples[drum][layer]
            if at >= b or at + len(sound) + RATE // 50 <= a:
                continue
            for c, mic in enumerate(mics):
                for d, g, delay_ms in mic:
                    if d != drum:
                        continue
                    start = at + int(delay_ms * RATE / 1000)
                    lo, hi = max(a, start), min(b, start + len(sound))
                    if lo < hi:
                        block[lo - a:hi - a, c] += gain * g * sound[lo - start:hi - start]
        for w, channels in writers:
            w.write(block[:, channels])
    for w, _ in writers:
        w.close()


def main():
    out = sys.argv[1]
    minutes = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    os.makedirs(os.path.join(out, "session-16ch"), exist_ok=True)
    render(stereo_mics(), minutes, [(Writer(os.path.join(out, "snare-stereo.wav"), 2), slice(None))], 1)
    mics = session_mics()
    writers = [(Writer(os.path.join(out, "session-16ch.wav"), len(mics)), slice(None))]
    writers += [(Writer(os.path.join(out, "session-16ch", f"mic{c + 1:02d}.wav"), 1), [c])
                for c in range(len(mics))]
    render(mics, minutes, writers, 2)


if __name__ == "__main__":
    main()
