#!/usr/bin/python3
"""Measures the lead-in of takes whose hit lands on the previous stroke's ring.

For each drum sound, a recording holds the sound struck once out of silence and again (the same sound)
at a range of times around the moment its ring falls below -50 dBFS for good (the start of the 350 ms
of silence that end its take): while it is still audible, and after it has faded but before its take has ended by the 350 ms silence rule. Runs
autosample over it (at 44.1 kHz and resampled to 96 kHz) and prints, for every second stroke:

  ring dBFS   the first stroke's loudest frame in the 20 ms before the second stroke's pre-roll
  lead-in     the take's first frame to the stroke's first frame at the start threshold, in ms

The take out of silence sets what a lead-in should be; a take that starts inside a faded ring should
have the same.

Usage: research/lead-in.py AUTOSAMPLE [OTHER_AUTOSAMPLE] [--sound FILE ...] [--rates 44100 96000]
       with two programs each cell reads "before -> after"
Needs sox and numpy (scripts/install-deps.sh test); Debian's numpy is only visible to /usr/bin/python3.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

GMROCK = "/usr/share/hydrogen/data/drumkits/GMRockKit"
DEFAULT_SOUNDS = [f"{GMROCK}/{n}-Hard.wav" for n in ["Tom1", "Tom2", "TomFloor", "Kick", "Snare"]]
SILENCE = 10 ** (-50 / 20)
START = 0.02
PRE_ROLL = 0.005
OFFSETS_MS = [-300, -60, -15, 5, 15, 25, 60, 150, 300]  # second stroke after the ring's last audible frame


def load(path, rate):
    raw = subprocess.run(["sox", path, "-t", "f32", "-c", "1", "-", "rate", "-v", str(rate)], check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.float32).astype(np.float64)


def write_wav(path, samples, rate):
    data = np.clip(samples, -1.0 + 2.0 ** -23, 1.0 - 2.0 ** -23).astype(np.float32).tobytes()
    subprocess.run(["sox", "-t", "f32", "-r", str(rate), "-c", "1", "-", "-b", "24", path], input=data,
                   check=True)


def fading_from(x, rate):
    """The first frame of the silence that ends the stroke's take: the first run of frames below -50 dBFS
    that lasts 350 ms (a ring may dip below -50 dBFS and come back before that)."""
    silent = np.abs(x) < SILENCE
    run = 0
    for i in range(int(np.argmax(~silent)), len(x)):
        run = run + 1 if silent[i] else 0
        if run >= int(0.35 * rate):
            return i - run + 1
    return len(x)


def onsets(tool, wav, folder):
    result = subprocess.run([tool, wav, "-o", folder, "--base", "take", "--json", "-q"], capture_output=True,
                            text=True)
    if result.returncode not in (0, 1):
        sys.exit(f"{tool} failed on {wav}: {result.stderr}")
    return sorted(t["onsetFrame"] for t in json.loads(result.stdout)["takes"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tools", nargs="+")
    parser.add_argument("--sound", action="append", help="a drum sample (default: GMRockKit's toms, kick, snare)")
    parser.add_argument("--rates", nargs="+", type=int, default=[44100, 96000])
    args = parser.parse_args()
    sounds = args.sound or DEFAULT_SOUNDS
    work = tempfile.mkdtemp(prefix="lead-in-")
    print("| sound | rate | second stroke after the ring fell below -50 dBFS | ring dBFS | lead-in ms, out of silence "
          "| lead-in ms, second stroke |")
    print("|---|---|---|---|---|---|")
    for path in sounds:
        for rate in args.rates:
            x = load(path, rate)
            first = int(np.argmax(np.abs(x) >= START))
            last_audible = fading_from(x, rate)
            for offset_ms in OFFSETS_MS:
                at = int(0.5 * rate)
                second = at + last_audible + int(offset_ms * rate / 1000)
                sig = np.zeros(second + len(x) + rate)
                sig[at:at + len(x)] += x
                sig[second:second + len(x)] += x
                hit = second + first
                before = hit - int(PRE_ROLL * rate)
                ring = float(np.max(np.abs(sig[before - int(0.02 * rate):before])))
                wav = os.path.join(work, "in.wav")
                write_wav(wav, sig, rate)
                cells = [[], []]
                for k, tool in enumerate(args.tools):
                    found = onsets(os.path.abspath(tool), wav, os.path.join(work, f"out{k}"))
                    if len(found) != 2:
                        cells[0].append("?")
                        cells[1].append(f"{len(found)} takes")
                        continue
                    cells[0].append(f"{(at + first - found[0]) * 1000 / rate:.2f}")
                    cells[1].append(f"{(hit - found[1]) * 1000 / rate:.2f}")
                print(f"| {os.path.basename(path)} | {rate / 1000:g} kHz | {offset_ms:+d} ms | "
                      f"{20 * np.log10(max(ring, 1e-9)):.1f} | {' -> '.join(cells[0])} | {' -> '.join(cells[1])} |",
                      flush=True)


if __name__ == "__main__":
    main()
