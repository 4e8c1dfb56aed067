#!/usr/bin/env python3
"""The Windows build under Wine, used as a Windows user would use it: run one scenario with
    wine_e2e.py --dist build-windows/dist --scenario NAME --artifacts DIR [--extra PATH]
Scenarios:
    app         the app's window, title bar, look, controls, settings file and restart
    audio       real audio through Wine's ALSA driver: hits in, takes in the grid, input passed through
    installer   silent install, the installed app, silent uninstall
    validator   the VST3 in the plug-in validator built for Windows (--extra: the validator's .exe)
Screenshots and logs are kept in DIR.
"""

import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import numpy as np
from PIL import Image

from wine_session import APP_EXE, APP_NAME, run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import check, wait_for  # noqa: E402
from e2e import (LEVELS, LISTEN, PANEL_OK, SAVE, SETTINGS, STEP_24_BIT, VELOCITY_MINUS,  # noqa: E402
                 check_state, filled_cells, follow_with_gaps, grid_cells, hit, listen_button_state, match_takes,
                 read_wav, take_file_names)

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GOLDEN = os.path.join(SOURCE_DIR, "tests", "data", "golden", "fresh-standalone.png")
ICON = os.path.join(SOURCE_DIR, "assets", "app-icon-256.png")
WINDOWS_DEVICE_TYPES = ["Windows Audio", "Windows Audio (Exclusive Mode)",
                        "Windows Audio (Low Latency Mode)", "DirectSound"]
VELOCITY_STEPPER = (7, 150, 110, 75)  # x, y, w, h of the VELOCITY stepper in the editor

# The rule of GoldenDifference::acceptableAcrossFontRasterisers (tests/GoldenDifference.h): JUCE draws
# the same Inter glyphs from FreeType outlines on Linux and from GDI's on Windows, with other anti-aliasing
# at their edges (measured under Wine: mean 0.08, 293 pixels far off, up to 46 in one square). Such an edge
# pixel still lies within, or close to, the range of its counterpart and the counterpart's four neighbours;
# a stroke of a changed glyph lies far outside it. How far beyond 24, summed over one square, is the
# "unexplained" figure: at most 32 under Wine, 98 for the closest pair of digits (6 -> 5), 490 or more for
# other changed figures. A moved, missing or recoloured control changes thousands of pixels.
GOLDEN_MEAN_LIMIT = 0.5
GOLDEN_FAR_OFF_LIMIT = 600
GOLDEN_FAR_OFF_LEVEL = 24
GOLDEN_TILE = 16
GOLDEN_UNEXPLAINED_IN_TILE_LIMIT = 60


def golden_difference(actual, expected):
    """The figures of tests/GoldenDifference.h: mean channel difference, pixels more than 24 off, and the
    most, in one 16 x 16 square (the squares overlap by half), of how far beyond 24 the pixels lie outside
    the range of their counterpart and its four neighbours in the other image, either way round, in their
    worst channel."""
    a, e = actual.astype(int), expected.astype(int)
    diff = np.abs(a - e)

    def outside(image, other):
        h, w = other.shape[:2]
        padded = np.pad(other, ((1, 1), (1, 1), (0, 0)), mode="edge")
        beside = [padded[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]
                  for dx, dy in ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1))]
        low, high = np.min(beside, axis=0), np.max(beside, axis=0)
        return np.maximum(low - image, image - high).max(axis=2)

    unexplained = np.maximum(np.maximum(outside(a, e), outside(e, a)) - GOLDEN_FAR_OFF_LEVEL, 0)
    # Summed over the rectangle above and left of each pixel, then over each square (clipped at the edges).
    sums = np.pad(unexplained.cumsum(axis=0).cumsum(axis=1), ((1, 0), (1, 0)))
    h, w = unexplained.shape
    top, left = np.arange(0, h, GOLDEN_TILE // 2), np.arange(0, w, GOLDEN_TILE // 2)
    bottom, right = np.minimum(top + GOLDEN_TILE, h), np.minimum(left + GOLDEN_TILE, w)
    in_tile = int((sums[np.ix_(bottom, right)] - sums[np.ix_(top, right)] - sums[np.ix_(bottom, left)]
                   + sums[np.ix_(top, left)]).max())
    return float(diff.mean()), int((diff.max(axis=2) > GOLDEN_FAR_OFF_LEVEL).sum()), in_tile


def golden_acceptable(mean, far_off, unexplained_in_tile):
    return (mean < GOLDEN_MEAN_LIMIT and far_off < GOLDEN_FAR_OFF_LIMIT
            and unexplained_in_tile < GOLDEN_UNEXPLAINED_IN_TILE_LIMIT)


def motif_decorations(s, window):
    """The decorations Wine asked the window manager for (_MOTIF_WM_HINTS), as a set of names."""
    out = subprocess.run(["xprop", "-id", window, "_MOTIF_WM_HINTS"], env=s.env, capture_output=True,
                         text=True).stdout
    values = [int(v, 0) for v in re.findall(r"0x[0-9a-f]+|\d+", out.split("=", 1)[-1])]
    check(len(values) >= 3, f"no _MOTIF_WM_HINTS on the window: {out!r}")
    flags = {"border": 0x2, "resizeh": 0x4, "title": 0x8, "menu": 0x10, "minimize": 0x20, "maximize": 0x40}
    return {name for name, bit in flags.items() if values[2] & bit}


def frame_extents(s, window):
    out = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], env=s.env, capture_output=True,
                         text=True).stdout
    return [int(v) for v in re.findall(r"\d+", out.split("=", 1)[-1])] if "=" in out else []


def screenshot_when(s, label, predicate, timeout, interval=0.2):
    """Takes screenshots until one satisfies `predicate` (one it cannot read counts as not); returns it."""
    return s.screenshot_when(label, predicate, f"the screen to show '{label}'", timeout, interval)


def close_and_wait(s, what):
    s.close_window()
    check(s.wait_app_exit(30) == 0, f"the app did not exit cleanly {what}")
    s.wait_wine_idle()


def check_exe_icon(s, exe):
    """The .exe carries the program's icon: a group icon whose 256-pixel image is the app icon."""
    folder = os.path.join(s.tmp, "icons")
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["wrestool", "-x", "--type=14", "-o", folder, exe], check=True, capture_output=True)
    # Windows shows the first group icon (JUCE adds the same one twice, as IDI_ICON1 and IDI_ICON2).
    groups = sorted(os.path.join(folder, f) for f in os.listdir(folder))
    check(groups and groups[0].endswith("IDI_ICON1.ico"), f"group icons in {exe}: {groups}")
    sizes = subprocess.run(["icotool", "-l", groups[0]], capture_output=True, text=True, check=True).stdout
    widths = sorted({int(w) for w in re.findall(r"--width=(\d+)", sizes)})
    check(16 in widths and 32 in widths and 256 in widths, f"icon sizes in the .exe: {widths}")
    subprocess.run(["icotool", "-x", "-w", "256", "-o", folder, groups[0]], check=True, capture_output=True)
    png = [os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".png")][0]
    got = np.asarray(Image.open(png).convert("RGBA")).astype(int)
    want = np.asarray(Image.open(ICON).convert("RGBA")).astype(int)
    check(got.shape == want.shape and np.abs(got - want).mean() < 2.0, "the 256-pixel icon is not the app icon")


# --- scenarios --------------------------------------------------------------------------------------

def scenario_app(s):
    check_exe_icon(s, s.app)
    s.boot()
    s.start_app()
    window = s.main_window(60)
    # The window manager frames the window after it is mapped, and Wine sizes the client area after that.
    wait_for(lambda: s.client_size() == (700, 304) and len(frame_extents(s, window)) == 4, 60,
             "the framed window at the editor's size")

    # The client area is the editor's size inside a frame the window manager draws from the native
    # title bar's styles: a title, a window menu and minimise, but no maximise.
    check(s.client_size() == (700, 304), f"client area is {s.client_size()}, not 700 x 304")
    decorations = motif_decorations(s, window)
    check({"title", "menu", "minimize"} <= decorations and "maximize" not in decorations,
          f"title bar decorations {sorted(decorations)}")
    extents = frame_extents(s, window)
    check(len(extents) == 4 and extents[2] > 10, f"no title bar drawn above the window: extents {extents}")

    shot = screenshot_when(s, "start", lambda shot: listen_button_state(shot) == "LISTEN", 60)
    expected = np.asarray(Image.open(GOLDEN).convert("RGB"))
    # Kept for tests/data/golden/painted-under-wine, the Windows painting that checks the comparison.
    Image.fromarray(shot.astype(np.uint8)).save(os.path.join(s.artifacts, "editor.png"))
    figures = golden_difference(shot, expected)
    summary = "mean difference {:.3f}, {} pixels more than 24 off, {} unexplained in one square".format(*figures)
    print(f"screenshot against {os.path.basename(GOLDEN)}: {summary}")
    check(golden_acceptable(*figures), f"the window does not look like the editor's golden image ({summary})")

    # LISTEN turns to STOP and back. (Wine passes clicks on once its window is the active one.)
    s.xdotool("windowactivate", "--sync", window)
    time.sleep(0.3)
    s.click(*LISTEN)
    screenshot_when(s, "listening", lambda shot: listen_button_state(shot) == "STOP", 30)
    s.click(*LISTEN)
    screenshot_when(s, "stopped", lambda shot: listen_button_state(shot) == "LISTEN", 30)

    # VELOCITY 6 -> 5: the stepper shows another value.
    x, y, w, h = VELOCITY_STEPPER
    before = s.screenshot("velocity-6")[y:y + h, x:x + w]
    s.click(*VELOCITY_MINUS)
    screenshot_when(s, "velocity-5",
                    lambda shot: np.abs(before - shot[y:y + h, x:x + w]).max(axis=2).astype(bool).sum() > 20, 30)

    # The Windows device types are the ones the app offers: JUCE gives each a hidden window of its name.
    names = [s.xdotool("getwindowname", w).strip() for w in s.xdotool("search", "--pid", str(
        s.procs["app"].pid), "--name", ".").split()]
    types = sorted(n for n in names if n in WINDOWS_DEVICE_TYPES or n in ("ALSA", "JACK", "ASIO"))
    check(types == ["DirectSound", "Windows Audio", "Windows Audio", "Windows Audio"],
          f"device type windows of the app: {types}")

    # SETTINGS opens the panel over the editor (with no sound card under Wine, no device is listed); OK
    # closes it.
    editor = s.screenshot("before-settings")
    def covered(shot):
        return (np.abs(shot - editor).max(axis=2) > 24)[90:250, 50:650].mean()
    s.click(*SETTINGS)
    screenshot_when(s, "settings-open", lambda shot: covered(shot) > 0.3, 30)
    s.click(*PANEL_OK)
    screenshot_when(s, "settings-closed", lambda shot: covered(shot) < 0.02, 30)

    # Move, close, and find the keys in %APPDATA%.
    position = s.move_window(100, 120, window)
    close_and_wait(s, "when closed")
    stored = s.settings.read()
    # ("audioSetup" holds a device chosen in the panel; the audio scenario has one.)
    for key in ["shouldMuteInput", "filterState", "windowX", "windowY"]:
        check(key in stored, f"settings file {s.settings.path} lacks {key}")
    check_state(stored, layers=5, variants=2, retrigger=70)

    # A restart puts the window back where it was and keeps the grid size.
    s.start_app()
    s.main_window(60)
    wait_for(lambda: max(abs(a - b) for a, b in zip(s.window_origin(), position)) <= 2, 30,
             f"the window back at {position} after the restart")
    s.screenshot("restarted")
    close_and_wait(s, "after the restart")
    check_state(s.settings.read(), layers=5, variants=2, retrigger=70)


def installer_path(s):
    found = [f for f in os.listdir(s.dist) if re.fullmatch(r"VantreelSamplerRado-[0-9.]+-setup\.exe", f)]
    check(len(found) == 1, f"expected one installer in {s.dist}, found {found}")
    return os.path.join(s.dist, found[0])


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def scenario_installer(s):
    s.boot()
    drive_c = os.path.join(s.prefix, "drive_c")
    program = os.path.join(drive_c, "Program Files", APP_NAME)
    vst3 = os.path.join(drive_c, "Program Files", "Common Files", "VST3", APP_NAME + ".vst3")
    shortcut = os.path.join(drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                            APP_NAME + ".lnk")
    uninstall_key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VantreelSamplerRado"

    # Silent install: the programs, the VST3 bundle, the shortcut and the uninstall entry.
    s.wine(installer_path(s), "/S")
    s.wait_wine_idle()
    for name in [APP_EXE, "autosample.exe"]:
        check(os.path.isfile(os.path.join(program, name)), f"{name} not installed in {program}")
        check(same_bytes(os.path.join(program, name), os.path.join(s.dist, name)), f"installed {name} differs")
    check(os.path.isfile(os.path.join(program, "Uninstall.exe")), "no uninstaller installed")
    plugin = os.path.join("Contents", "x86_64-win", APP_NAME + ".vst3")
    check(os.path.isfile(os.path.join(vst3, plugin)), f"the VST3 is not in {vst3}")
    check(same_bytes(os.path.join(vst3, plugin), os.path.join(s.dist, APP_NAME + ".vst3", plugin)),
          "the installed VST3 differs from the built one")
    check(os.path.isfile(shortcut), f"no Start-menu shortcut at {shortcut}")
    with open(shortcut, "rb") as f:
        link = f.read()
    check(APP_EXE.encode("utf-16-le") in link or APP_EXE.encode() in link, "the shortcut does not name the app")
    entry = s.wine("reg", "query", uninstall_key).stdout
    for value in ["DisplayName", "UninstallString", "DisplayVersion"]:
        check(value in entry, f"the installed-programs entry lacks {value}:\n{entry}")
    check(APP_NAME in entry and "Uninstall.exe" in entry, f"installed-programs entry:\n{entry}")
    # What the list of installed programs shows: the name, the project's version, the publisher and the
    # size (in KiB) of everything installed, the app's and the plug-in's files.
    values = dict(re.findall(r"^\s+(\w+)\s+REG_\w+\s+(.*?)\s*$", entry, re.M))
    check(values.get("DisplayName") == APP_NAME, f"DisplayName is {values.get('DisplayName')!r}")
    check(values.get("DisplayVersion") == s.version,
          f"DisplayVersion is {values.get('DisplayVersion')!r}, not the project's {s.version!r}")
    check(values.get("Publisher") == "Vantreel", f"Publisher is {values.get('Publisher')!r}")
    installed_kib = sum(os.path.getsize(os.path.join(folder, f)) for top in [program, vst3]
                        for folder, _, files in os.walk(top) for f in files) / 1024
    size = int(values.get("EstimatedSize", "0"), 0)
    check(abs(size - installed_kib) <= 0.05 * installed_kib + 8,
          f"EstimatedSize is {size} KiB, the installed files take {installed_kib:.0f} KiB")

    # The installed app starts, and closing it leaves the user's settings; the user saves takes too.
    s.start_app(r"C:\Program Files\%s\%s" % (APP_NAME, APP_EXE))
    s.main_window(60)
    screenshot_when(s, "installed-app", lambda shot: listen_button_state(shot) == "LISTEN", 60)
    close_and_wait(s, "after the install")
    check(os.path.isfile(s.settings.path), "the installed app wrote no settings file")
    takes = os.path.join(os.path.dirname(os.path.dirname(s.appdata())), "Documents", "kit")
    os.makedirs(takes, exist_ok=True)
    saved = os.path.join(takes, "snare_v01_rr01.wav")
    with open(saved, "wb") as f:
        f.write(b"RIFF")

    # Silent uninstall removes what was installed and nothing of the user's.
    s.wine(os.path.join(program, "Uninstall.exe"), "/S")
    s.wait_wine_idle()
    for path in [os.path.join(program, APP_EXE), os.path.join(program, "autosample.exe"),
                 os.path.join(program, "Uninstall.exe"), program, vst3, shortcut]:
        check(not os.path.exists(path), f"{path} is still there after the uninstall")
    gone = s.wine("reg", "query", uninstall_key, check_exit=False)
    check(gone.returncode != 0, f"the installed-programs entry is still there:\n{gone.stdout}")
    check(os.path.isfile(s.settings.path), "the uninstall removed the user's settings")
    check(os.path.isfile(saved), "the uninstall removed the user's saved takes")


def scenario_validator(s):
    """The plug-in validator of tests/plugins, built for Windows, hosts the Windows VST3."""
    check(os.path.isfile(s.extra), f"no validator at {s.extra} (scripts/build-windows.sh --tests builds it)")
    s.boot()
    # JUCE 7's Windows host loads a VST3 by its module file inside the bundle, as its scanner finds it.
    bundle = os.path.join(s.dist, APP_NAME + ".vst3", "Contents", "x86_64-win", APP_NAME + ".vst3")
    log = os.path.join(s.artifacts, "validator.log")
    with open(log, "w") as out:
        done = subprocess.run(["wine", os.path.abspath(s.extra), "VST3", s.windows_path(bundle)], env=s.env, stdout=out,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=800,
                              cwd=s.artifacts)
    with open(log) as f:
        text = f.read()
    print(text[-3000:])
    check(done.returncode == 0, f"the validator failed ({done.returncode}); log: {log}")
    check(validator_passed(text), "the validator failed or ran no test")


def validator_passed(text):
    """gtest's summary of a run in which every test passed, and there was at least one."""
    passed = re.search(r"^\[  PASSED  \] (\d+) tests?\.", text, re.MULTILINE)
    return passed is not None and int(passed.group(1)) > 0 and "FAILED" not in text


AUDIO_RATE = 44100  # Wine's shared-mode rate, so that nothing resamples
ASOUNDRC = """# Wine's ALSA driver opens "default": the capture side reads IN, the playback side writes OUT, both as
# raw 32-bit float stereo, timed by ALSA's null device.
pcm.!default {{
    type asym
    playback.pcm "vantreel_out"
    capture.pcm "vantreel_in"
}}
pcm.vantreel_out {{
    type plug
    slave {{
        pcm {{ type file slave.pcm "null" file "{out}" format "raw" }}
        format FLOAT_LE rate {rate} channels 2
    }}
}}
pcm.vantreel_in {{
    type plug
    slave {{
        pcm {{ type file slave.pcm "null" file "/dev/null" infile "{inp}" format "raw" }}
        format FLOAT_LE rate {rate} channels 2
    }}
}}
"""


# Wine's ALSA driver runs the device ASOUNDRC sets up with periods of 441 frames (10 ms) in a buffer of
# four (WINEDEBUG=+alsa: "ALSA period: 441 frames", "ALSA buffer: 1764 frames"; the app's shared-mode
# streams have a period of 441 frames, its blocks as many, and a buffer of 1323). Wine gives the app's
# audio thread no real-time priority, and on a busy machine the two sides put runs of exact silence into
# the sound: when the app's next block comes late Wine plays silence to make up one period, less what it
# holds, and the app's audio goes on after it where it stopped; when the input comes late, JUCE's WASAPI
# device starts the app's block with silence for what is missing and the input goes on in the next one.
# Either is at most one period (seen: 9 to 441 frames). An audio block of the app that takes longer than
# that leaves a longer run; so does a machine so busy that it keeps the app's audio thread from running for
# more than a period (runs of 480 and 960 frames were seen once, with the two cores loaded over six times).
DEVICE_PERIOD = 441
# All the silence added to the output over the 10 s followed: none on a quiet machine, up to 1563 frames with
# its two cores loaded five to six times over. An app whose blocks come late now and then, never by more
# than a period, adds more: one that stalls for 28 ms every 20th block added 4440 frames in 43 runs.
MAX_ADDED_SILENCE = 8 * DEVICE_PERIOD
# A quiet background under the hits (about -74 dBFS, far below the level that starts a take) that is never
# exactly silent, so that silence added anywhere in the output shows, between the hits as well.
BACKGROUND = 0.0002


def check_takes(folder, names, contexts):
    """24-bit WAVs at the device's rate, each holding the app's take of a hit of its own (every sample of
    both channels within a 24-bit step, `contexts`: the hits with what was played around them, by voice,
    None for a voice not played), quietest layer first. The input the app reads may hold gaps of silence of up to a device period, as the output
    does (see DEVICE_PERIOD)."""
    takes = {}
    for name in names:
        path = os.path.join(folder, name)
        for flag, want in [("-b", "24"), ("-r", str(AUDIO_RATE))]:
            got = subprocess.run(["soxi", flag, path], capture_output=True, text=True).stdout.strip()
            check(got == want, f"soxi {flag} {name}: {got}, expected {want}")
        takes[name] = read_wav(path).T
    voices = [v for v, context in enumerate(contexts) if context is not None]
    held = match_takes(takes, [contexts[v] for v in voices], AUDIO_RATE, STEP_24_BIT, max_gap=DEVICE_PERIOD)
    gaps = {n: g for n, (_, g) in held.items() if g}
    print(f"silence in the input of the takes: {gaps or 'none'}")
    layer_numbers = sorted({int(re.search(r"_v(\d\d)_", n).group(1)) for n in names})
    layers = [max(LEVELS[voices[held[n][0]]] for n in names if f"_v{v:02d}_" in n) for v in layer_numbers]
    check(layers == sorted(layers), f"velocity layers are not quietest first: {layers}")


def check_through(played, sound, starts, end):
    """The output is the input from the first hit (`starts`: where each hit begins in `sound`) up to `end`,
    hits and background alike, every sample in order, bit for bit, with no more silence added than Wine's
    device adds: gaps of at most a device period, MAX_ADDED_SILENCE in all. Anything else, such as a click
    between the hits, is the app's."""
    def where(frame):
        after = [i for i, at in enumerate(starts) if at <= frame]
        return f"{frame / AUDIO_RATE:.4f} s of the input, " + (
            f"{(frame - starts[after[-1]]) / AUDIO_RATE:.4f} s after hit {after[-1] + 1}" if after
            else "before the first hit")

    onset = starts[0]
    want = sound[:, onset:end]
    # Wine starts the capture and render streams separately, so the delay between them is whatever it is:
    # the output follows the input from where it holds the first hit's first frame and the 0.1 s after it.
    candidates = onset + np.nonzero(played[0, onset:onset + int(5 * AUDIO_RATE)] == want[0, 0])[0]
    probe = int(0.1 * AUDIO_RATE)
    found = [int(c) for c in candidates if follow_with_gaps(played[:, c:], want[:, :probe])[1] == probe]
    check(found, "the first hit was not played")
    gaps, followed, _ = follow_with_gaps(played[:, found[0]:], want)
    print(f"output from {(found[0] - onset) / AUDIO_RATE:.4f} s after the input, silence added to it: "
          + (", ".join(f"{length} frames at {where(onset + i)}" for i, length in gaps) or "none"))
    if followed < want.shape[1]:
        at = found[0] + followed + sum(length for _, length in gaps)
        check(at < played.shape[1], f"the output ends at {where(onset + followed)}")
        check(False, f"the output is not the input at {where(onset + followed)}: "
              f"{played[:, at]} where the input has {want[:, followed]}")
    longest = max(gaps, key=lambda gap: gap[1], default=(0, 0))
    check(longest[1] <= DEVICE_PERIOD,
          f"the output fell silent for {longest[1]} frames at {where(onset + longest[0])}, longer than Wine's "
          f"device period ({DEVICE_PERIOD}): an audio block of the app came late by more than the device makes up")
    added = sum(length for _, length in gaps)
    check(added <= MAX_ADDED_SILENCE,
          f"{added} frames of silence were added to the output, more than Wine's device adds ({MAX_ADDED_SILENCE})")


class AudioInput:
    """Hits of these voices over a quiet background, played into the app through Wine's ALSA driver from
    a file (ASOUNDRC), with a file that records what the app plays."""

    def __init__(self, s, voices, lead_in=10.0, spacing=0.8):
        self.lead_in, self.spacing = lead_in, spacing
        # Long enough that the input does not run out before the app is closed.
        frames = int((lead_in + spacing * len(voices) + 100) * AUDIO_RATE)
        rng = np.random.default_rng(11)
        self.sound = (BACKGROUND * rng.uniform(0.25, 1.0, (2, frames)) * rng.choice([-1, 1], (2, frames))
                      ).astype(np.float32)
        self.starts = [int((lead_in + spacing * i) * AUDIO_RATE) for i in range(len(voices))]
        for voice, at in zip(voices, self.starts):
            h = hit(LEVELS[voice], voice=voice)
            self.sound[:, at:at + h.shape[1]] += h
        # Each hit with what is played from 0.1 s before it to 0.1 s before the next, which its take lies
        # in, by voice (None for a voice not played).
        margin = int(0.1 * AUDIO_RATE)
        self.contexts = [None] * len(LEVELS)
        for voice, at in zip(voices, self.starts):
            self.contexts[voice] = self.sound[:, at - margin:at - margin + int(spacing * AUDIO_RATE)]
        # The output is followed up to where the next hit would come, past the end of the last take.
        self.end = self.starts[-1] + int(spacing * AUDIO_RATE)
        inp, self.out = os.path.join(s.tmp, "in.raw"), os.path.join(s.tmp, "out.raw")
        self.sound.T.astype("<f4").tofile(inp)
        with open(os.path.join(s.home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC.format(out=self.out, inp=inp, rate=AUDIO_RATE))

    def wait_until_played(self):
        """A screenshot makes the app repaint its whole window (see WineSession.screenshot), which on a
        small machine can hold the audio thread up for longer than Wine's device buffer lasts: the output
        then gets silence in the middle of a hit. None is taken until the device has played the last hit,
        as measured by how far the output file has grown."""
        last_played = self.end / AUDIO_RATE + 1.0
        wait_for(lambda: os.path.exists(self.out) and os.path.getsize(self.out) / 8 / AUDIO_RATE > last_played,
                 self.lead_in + self.spacing * len(self.starts) + 60, "the device to play the last hit",
                 interval=0.5)


def start_listening(s):
    s.boot()
    s.reg_add(r"HKCU\Software\Wine\Drivers", "Audio", "alsa")
    s.start_app()
    s.main_window(60)
    s.click(*LISTEN)
    screenshot_when(s, "listening", lambda shot: listen_button_state(shot) == "STOP", 30)


def save_through_windows_dialog(s, folder, takes):
    """SAVE through Windows' own save dialog: one 24-bit WAV per cell and the two mapping files."""
    os.makedirs(folder)
    s.click(*SAVE)
    dialog = s.find_window("Save autosamples as", 30)
    time.sleep(1.5)
    s.xdotool("windowactivate", "--sync", dialog)
    s.key("End", "shift+Home")  # the name box holds "autosample.wav"; replace it
    s.type_text(s.windows_path(os.path.join(folder, "drums.wav")))
    time.sleep(0.3)
    subprocess.run(["import", "-window", "root", os.path.join(s.artifacts, "save-dialog.png")], env=s.env)
    s.key("Return")
    wait_for(lambda: not s.xdotool("search", "--onlyvisible", "--name", "^Save autosamples as$").strip(),
             30, "the save dialog to close")
    wait_for(lambda: sorted(os.listdir(folder)) == sorted(takes + ["drums.dspreset", "drums.sfz", "drumgizmo", "hydrogen"]), 60,
             f"{takes} and the mapping files in {folder}")


def scenario_audio(s):
    """Hits played into the Windows build through Wine's ALSA driver land in the grid and pass through."""
    audio = AudioInput(s, list(range(len(LEVELS))))
    start_listening(s)
    started = time.monotonic()
    audio.wait_until_played()
    full = screenshot_when(s, "filling", lambda shot: len(filled_cells(shot)) == 12, 60, interval=1.0)
    print(f"grid full {time.monotonic() - started:.1f} s after LISTEN")
    check(listen_button_state(full) == "LISTEN", "listening did not stop on a full grid")

    kit = os.path.join(s.tmp, "kit")
    takes = sorted(f"drums_v{v:02d}_rr{r:02d}.wav" for v in range(1, 7) for r in range(1, 3))
    save_through_windows_dialog(s, kit, takes)
    check_takes(kit, takes, audio.contexts)
    close_and_wait(s, "after the audio run")

    played = np.fromfile(audio.out, dtype="<f4")
    check_through(played[:len(played) // 2 * 2].reshape(-1, 2).T, audio.sound, audio.starts, audio.end)


def kept_takes(s):
    """How many takes the app's recovery folder in %APPDATA% lists, or -1 while it has no readable list."""
    path = os.path.join(s.appdata(), APP_NAME, APP_NAME + ".takes", "takes.xml")
    try:
        return len(ET.parse(path).getroot().findall("TAKE"))
    except (OSError, ET.ParseError):
        return -1


def scenario_killed(s):
    """The app ended the hard way right after its 7th take, as Task Manager's End task does it
    (TerminateProcess): started again, it shows the same 7 takes in the same cells, and SAVE writes them."""
    voices = [3, 9, 0, 6, 11, 1, 7]
    audio = AudioInput(s, voices)
    start_listening(s)
    audio.wait_until_played()
    seven = screenshot_when(s, "seven", lambda shot: len(filled_cells(shot)) == 7, 60, interval=1.0)
    wait_for(lambda: kept_takes(s) == 7, 30, "the 7th take in the recovery folder", 0.05)
    s.wine("taskkill", "/F", "/IM", APP_EXE)
    check(s.wait_app_exit(30) != 0, "the app ended as if it had been closed")
    s.wait_wine_idle()

    s.start_app()  # the input plays from its start again, but nothing listens
    s.main_window(60)
    after = screenshot_when(s, "restarted", lambda shot: len(filled_cells(shot)) == 7, 60, interval=1.0)
    check(filled_cells(after) == filled_cells(seven),
          f"after the kill the takes are in {filled_cells(after)}, before in {filled_cells(seven)}")
    changed = int(np.any(grid_cells(after) != grid_cells(seven), axis=2).sum())
    check(changed == 0, f"{changed} pixels of the grid differ from before the kill (a level or a cell)")

    kit = os.path.join(s.tmp, "kit")
    takes = take_file_names("drums", filled_cells(after))
    save_through_windows_dialog(s, kit, takes)
    check_takes(kit, takes, audio.contexts)
    close_and_wait(s, "after the restart")


def main():
    return run({"app": scenario_app, "audio": scenario_audio, "installer": scenario_installer,
                "validator": scenario_validator, "killed": scenario_killed})


if __name__ == "__main__":
    sys.exit(main())
