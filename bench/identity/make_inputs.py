#!/usr/bin/python3
"""Writes the recordings that pin down what the capture engine makes of its input: the hydrogen kit's
velocity layers back to back (clean, in noise, at 192 kHz), sustained sounds that reach the take length
limit, busy drumming with flams and noisy decays at several rates, and a ride's wash swelling under mallet
rolls. Everything is deterministic, so two builds of `autosample` can be compared byte for byte on the same
files.

Usage: make_inputs.py OUT_DIR"""
import os
import subprocess
import sys

import numpy as np

KIT = "/usr/share/hydrogen/data/drumkits/GMRockKit"
INSTRUMENTS = ["Kick", "Snare", "SnareRimshot", "SideStick", "Tom1", "Tom2", "TomFloor", "HatClosed",
               "HatPedal", "HatSemiOpen", "HatOpen", "Crash", "Splash", "Ride", "Bell", "Cowbell"]
ORDER = ["Med", "Softest", "Hardest", "Soft", "Hard"]


def read_wav(path):
    raw = subprocess.run(["sox", path, "-t", "f32", "-e", "floating-point", "-"], check=True,
                         capture_output=True).stdout
    channels = int(subprocess.run(["soxi", "-c", path], check=True, capture_output=True, text=True).stdout)
    return np.frombuffer(raw, dtype="<f4").reshape(-1, channels)


def write_wav(path, audio, rate):
    audio = np.ascontiguousarray(audio, dtype="<f4")
    subprocess.run(["sox", "-V1", "-t", "f32", "-e", "floating-point", "-r", str(rate), "-c", str(audio.shape[1]), "-",
                    "-e", "floating-point", "-b", "32", path], input=audio.tobytes(), check=True)


def resample(audio, rate_in, rate_out):
    raw = subprocess.run(["sox", "-V1", "-t", "f32", "-e", "floating-point", "-r", str(rate_in), "-c",
                          str(audio.shape[1]), "-", "-t", "f32", "-e", "floating-point", "-", "rate", "-v",
                          str(rate_out)], input=np.ascontiguousarray(audio, dtype="<f4").tobytes(),
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").reshape(-1, audio.shape[1])


def kit_layers(instrument, gap_s, rate=44100):
    gap = int(gap_s * rate)
    parts = [np.zeros((gap // 2, 1), np.float32)]
    for velocity in ORDER:
        name = f"{KIT}/{instrument}-{velocity}.wav"
        parts.append(read_wav(name)[:, :1])
        parts.append(np.zeros((gap, 1), np.float32))
    return np.concatenate(parts)


def noise(length, channels, rms_db, seed):
    rng = np.random.default_rng(seed)
    return (rng.standard_normal((length, channels)) * 10 ** (rms_db / 20)).astype(np.float32)


def sustained(rate):
    """Sounds longer than a take may last: a swelling drone, a slow noise wash, a crash-like decay, and a
    constant tone, in stereo with a little difference between the channels."""
    t = np.arange(int(rate * 27)) / rate
    out = np.zeros((len(t), 2), np.float32)
    rng = np.random.default_rng(3)

    def place(start_s, sig):
        a = int(start_s * rate)
        out[a:a + len(sig)] += sig

    n = int(rate * 7)
    tt = np.arange(n) / rate
    drone = 0.3 * (0.6 + 0.4 * np.sin(2 * np.pi * 0.3 * tt)) * np.sin(2 * np.pi * 110 * tt)
    place(0.5, np.stack([drone, 0.9 * drone], 1))
    wash = rng.standard_normal(n) * 0.2 * np.exp(-tt / 4.0)
    place(8.5, np.stack([wash, wash[::-1] * 0.1 + wash * 0.9], 1))
    crash = rng.standard_normal(n) * 0.5 * np.exp(-tt / 1.5)
    place(16.0, np.stack([crash, crash], 1))
    tone = 0.25 * np.sin(2 * np.pi * 440 * tt[: int(rate * 3.5)])
    place(23.0, np.stack([tone, tone], 1))
    return out


def swells(rate):
    """Soft mallet rolls on a ride: its wash (two of the kit's strokes from 0.3 s on, one a channel, their
    own decay evened out under the rise) under crescendos of 40 to 45 dB over 0.25 to 0.8 s, even in dB or
    quickening towards the peak, each ringing out for 1.2 s, out of loudness order."""
    washes = []
    for name in ["24Ride-3", "24Ride-4"]:
        x = resample(read_wav(f"{KIT}/{name}.wav")[:, :1], 44100, rate)[:, 0].astype(np.float64)
        washes.append(x[int(np.argmax(np.abs(x) >= 0.02)) + int(0.3 * rate):])
    parts = [np.zeros((int(0.3 * rate), 2), np.float32)]
    for rise_s, depth, quickening, peak in [(0.3, 45, False, 0.41), (0.25, 45, True, 0.6), (0.5, 40, True, 0.2),
                                            (0.8, 45, True, 0.3), (0.3, 40, True, 0.8), (0.25, 42, False, 0.5)]:
        rise, n, window = int(rise_s * rate), int((rise_s + 1.2) * rate), int(0.1 * rate)
        u = np.arange(rise) / rise
        curve = u * u if quickening else u
        out = np.zeros((n, 2))
        for c, wash in enumerate(washes):
            w = wash[:n].copy()
            rms = np.sqrt(np.convolve(w[:rise + window] ** 2, np.ones(window) / window, mode="same"))
            w[:rise] *= 10 ** (depth * (curve - 1) / 20) * rms[rise] / rms[:rise]
            w[-int(0.05 * rate):] *= np.linspace(1.0, 0.0, int(0.05 * rate))
            out[:, c] = w
        parts += [(peak * out / np.max(np.abs(out))).astype(np.float32), np.zeros((int(0.7 * rate), 2), np.float32)]
    return np.concatenate(parts)


def busy(rate, seed):
    """Drumming: hits every 60-250 ms at random levels, some as flams 8-30 ms apart, noisy decays."""
    rng = np.random.default_rng(seed)
    length = int(rate * 12)
    out = np.zeros((length, 2), np.float32)
    pos = int(0.2 * rate)
    while pos < length - rate:
        level = 10 ** rng.uniform(-1.6, 0)
        for flam in range(2 if rng.random() < 0.3 else 1):
            at = pos + (int(rng.uniform(0.008, 0.03) * rate) if flam else 0)
            n = int(rate * 0.4)
            tt = np.arange(n) / rate
            body = np.sin(2 * np.pi * rng.uniform(80, 300) * tt) * np.exp(-tt / rng.uniform(0.02, 0.15))
            hiss = rng.standard_normal(n) * 0.3 * np.exp(-tt / rng.uniform(0.03, 0.2))
            sig = (level * (0.7 * body + hiss)).astype(np.float32)
            end = min(length, at + n)
            out[at:end, 0] += sig[: end - at]
            out[at:end, 1] += 0.8 * sig[: end - at]
        pos += int(rng.uniform(0.06, 0.25) * rate)
    return out + noise(length, 2, -70, seed + 100)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for i, instrument in enumerate(INSTRUMENTS):
        clean = kit_layers(instrument, 1.0)
        write_wav(f"{out}/kit-{instrument}.wav", clean, 44100)
        write_wav(f"{out}/kit-{instrument}-noise.wav", clean + noise(len(clean), 1, -55, i), 44100)
    for instrument in ["Snare", "Crash", "Tom1", "HatOpen"]:
        write_wav(f"{out}/kit-{instrument}-192k.wav", resample(kit_layers(instrument, 1.0), 44100, 192000),
                  192000)
    for rate in [44100, 48000, 96000, 192000]:
        write_wav(f"{out}/sustained-{rate}.wav", sustained(rate), rate)
        write_wav(f"{out}/busy-{rate}.wav", busy(rate, rate // 1000), rate)
    for rate in [44100, 96000]:
        write_wav(f"{out}/swells-{rate}.wav", swells(rate), rate)


if __name__ == "__main__":
    main()
