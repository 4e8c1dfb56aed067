#!/usr/bin/env python3
"""End-to-end scenarios for the standalone app: run one with
    e2e.py --app APP --scenario NAME --artifacts DIR
Screenshots and logs of the run are kept in DIR.
"""

import argparse
import os
import re
import subprocess
import sys
import time

import xml.etree.ElementTree as ET

import numpy as np

from harness import (APP_NAME, PERIOD, RATE, Failure, Probe, Session, SettingsFile, check, find_lag, hit,
                     juce_base64_encode, processor_state_xml, run_scenario, wait_for)

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Editor layout at 700 x 304 (points to click and areas to read).
LISTEN = (62, 93)
RETRIGGER_PLUS, VELOCITY_MINUS = (102, 171), (20, 210)
SAVE, SETTINGS = (542, 37), (614, 37)
METER = (124, 76, 10, 191)
GRID_X, GRID_Y, CELL_W, CELL_H, GAP = 141, 76, 88.54, 93.42, 4.15
# Settings panel rows and buttons.
OUTPUT_BOX, INPUT_BOX, BUFFER_BOX = (415, 129), (415, 150), (415, 213)
PANEL_OK, PANEL_CANCEL = (547, 252), (620, 252)

LEVELS = [0.05, 0.08, 0.12, 0.16, 0.22, 0.28, 0.35, 0.43, 0.52, 0.62, 0.74, 0.88]


def cell_centre(layer, variant):
    return (GRID_X + layer * (CELL_W + GAP) + CELL_W / 2, GRID_Y + variant * (CELL_H + GAP) + CELL_H / 2)


# --- reading screenshots ----------------------------------------------------------------------------

def filled_cells(shot):
    """(layer, variant) of every cell that shows a peak level (bright text)."""
    cells = []
    for variant in range(2):
        for layer in range(6):
            x, y = GRID_X + layer * (CELL_W + GAP), GRID_Y + variant * (CELL_H + GAP)
            inner = shot[int(y) + 10:int(y + CELL_H) - 10, int(x) + 10:int(x + CELL_W) - 10]
            if (inner.min(axis=2) > 150).sum() > 20:
                cells.append((layer, variant))
    return cells


def listen_button_state(shot):
    """Reads the button: "STOP" (cream text on the red on-colour) or "LISTEN" (blue text)."""
    button = shot[76:111, 7:117]
    cream = (button.min(axis=2) > 190).sum()
    blue = ((button[:, :, 2] > 170) & (button[:, :, 0] < 160)).sum()
    check(cream > 40 or blue > 40, "cannot read the LISTEN button")
    return "STOP" if cream > blue else "LISTEN"


def listening_frame_shown(shot):
    """The red frame around the grid while listening."""
    band = shot[71:76, 150:690]
    return float((band[:, :, 0] - band[:, :, 2]).mean()) > 15


def meter_lit(shot):
    x, y, w, h = METER
    return int((shot[y:y + h, x:x + w].max(axis=2) > 120).sum())


def panel_shown(shot):
    """The settings panel's combo boxes: light lines across most of the panel's width, one above and one
    below each box (the editor has none that long there)."""
    band = shot[110:230, 175:655]
    return int(((band.max(axis=2) > 150).sum(axis=1) > 400).sum()) >= 6


def painted(s, label):
    """A screenshot once the editor shows its LISTEN button (the window may be mapped before it paints)."""
    return s.screenshot_when(label, lambda shot: listen_button_state(shot) in ("LISTEN", "STOP"),
                             "the editor painted in its window")


def press_listen(s, label="armed"):
    """LISTEN, and a screenshot once the button shows STOP: hits played before the click has reached
    the app would be missed."""
    s.click(*LISTEN)
    return s.screenshot_when(label, lambda shot: listen_button_state(shot) == "STOP",
                             "LISTEN to turn to STOP after its click")


def open_settings(s, label):
    """SETTINGS, clicked again while the panel does not show (a click on a window still being mapped
    can be lost; SETTINGS on an open panel only brings it to the front)."""
    looks = [0]

    def shown(shot):
        looks[0] += 1
        if panel_shown(shot):
            return True
        if looks[0] % 25 == 0:
            s.click(*SETTINGS)
        return False
    s.click(*SETTINGS)
    return s.screenshot_when(label, shown, "the settings panel after SETTINGS", 60)


def close_settings(s, button, label, cells=None):
    """OK or Cancel in the settings panel; returns a screenshot once the editor shows again (with
    `cells` filled cells, if given)."""
    s.click(*button)
    return s.screenshot_when(label, lambda shot: not panel_shown(shot)
                             and (cells is None or len(filled_cells(shot)) == cells),
                             "the settings panel to close" + ("" if cells is None else f" on {cells} filled cells"))


def wait_for_playback(probe, start, length, timeout=30):
    """Waits until the output after frame `start` has sounded and run on for `length` frames and a
    little more: a click reaches the app late on a loaded machine."""
    def played():
        sounding = np.nonzero(np.any(probe.recorded[:, start:probe.frame] != 0, axis=0))[0]
        return len(sounding) > 0 and probe.frame - start - int(sounding[0]) >= length + int(0.2 * RATE)
    wait_for(played, timeout, f"a take of {length} frames to play after frame {start}", 0.02)


# --- reading audio ----------------------------------------------------------------------------------

def check_pass_through(probe, levels=(0.2, 0.6)):
    """Plays hits into the inputs and finds them at the outputs one period later, bit for bit."""
    for level in levels:
        sound = hit(level)
        at = probe.play(sound)
        probe.wait_until(at + sound.shape[1] + 6 * PERIOD)
        recorded = probe.recorded[:, at:at + sound.shape[1] + 6 * PERIOD]
        lag = find_lag(sound[0], recorded[0], 4 * PERIOD)
        error = np.abs(recorded[:, lag:lag + sound.shape[1]] - sound).max()
        check(error == 0, f"input at {level} did not pass through unchanged (error {error:.2e})")
    return lag


# --- takes ------------------------------------------------------------------------------------------

# Where the app cuts a take out of its recording (engine/TakeFinisher.cpp, with the figures of
# engine/DetectorTuning.h): from 4 ms before the first frame at 1.8 % of the recording's peak (at least
# 0.0018) to 80 ms after the last frame at 0.6 % of it (at least 0.001), the last 2 ms faded out to zero.
# A frame's level is its largest absolute sample.
START_SHARE, START_FLOOR, END_SHARE, END_FLOOR = 0.018, 0.0018, 0.006, 0.001
LEAD_IN_SECONDS, TAIL_SECONDS, FADE_SECONDS = 0.004, 0.08, 0.002
AUDITION_GAIN = 0.85  # engine/AuditionPlayer.h
STEP_24_BIT = 1.0 / 8388608


def round_to_int(x):
    return int(np.floor(x + 0.5))


def take_cut(sound, rate):
    """(first frame, frame count) of the take the app makes at `rate` of `sound` (channels x frames: one
    hit, with silence or a quiet background around it); the first frame may lie before the sound's."""
    level = np.abs(sound).max(axis=0)
    peak = level.max()
    start_level = max(peak * np.float32(START_SHARE), np.float32(START_FLOOR))
    end_level = max(peak * np.float32(END_SHARE), np.float32(END_FLOOR))
    first = int(np.argmax(level >= start_level))
    later = np.nonzero(level[first + 1:] >= end_level)[0]
    last = first + 1 + int(later[-1]) if len(later) else first
    begin = first - round_to_int(rate * LEAD_IN_SECONDS)
    return begin, last + round_to_int(rate * TAIL_SECONDS) - begin + 1


def fade_gains(count, rate):
    """The gain of each frame of a take of `count` frames: 1, then down to 0 over the last 2 ms (in single
    precision, as the app computes it)."""
    fade = round_to_int(rate * FADE_SECONDS)
    gains = np.ones(count, dtype=np.float32)
    gains[count - fade:] = (count - 1 - np.arange(count - fade, count)).astype(np.float32) / np.float32(fade - 1)
    return gains


def expected_take(sound, rate):
    """The take (channels x frames, float32) the app makes at `rate` of `sound`: the input from the take's
    first frame on (silence where the take reaches outside `sound`), faded as the app fades it."""
    begin, count = take_cut(sound, rate)
    take = np.zeros((sound.shape[0], count), dtype=np.float32)
    lo, hi = max(begin, 0), min(begin + count, sound.shape[1])
    take[:, lo - begin:hi - begin] = sound[:, lo:hi]
    return take * fade_gains(count, rate)


def follow_with_gaps(got, want, tolerance=0.0, gains=None):
    """Follows `want` through `got` (both channels x frames) from their first frames on, sample by sample
    within `tolerance` (`gains`, one per frame of `got`, scaling `want` first). Where they part and `got`
    holds a run of exact silence in every channel, the run is taken for a gap: `want` has to go on after
    it where it stopped. Returns the gaps, as (frame of `want` they came before, length), and the frames of
    `want` and of `got` followed: where the two parted otherwise, unless one of them ran out there."""
    i = j = 0
    gaps = []
    while i < want.shape[1] and j < got.shape[1]:
        n = min(want.shape[1] - i, got.shape[1] - j)
        wanted = want[:, i:i + n] if gains is None else want[:, i:i + n] * gains[j:j + n]
        differs = np.any(np.abs(got[:, j:j + n] - wanted) > tolerance, axis=0)
        if not differs.any():
            return gaps, i + n, j + n
        k = int(np.argmax(differs))
        i, j = i + k, j + k
        sounding = np.any(got[:, j:] != 0, axis=0)
        silence = int(np.argmax(sounding)) if sounding.any() else len(sounding)
        if silence == 0:
            break
        gaps.append((i, silence))
        j += silence
    return gaps, i, j


def heard_take(take, context, rate, tolerance):
    """What the app heard of `context` (channels x frames around one hit, as played) when it made `take`:
    the context with the gaps of silence that `take` shows inserted, found by following the context both
    ways from the frame that started the take. Returns the audio and the gaps (position, length)."""
    begin, _ = take_cut(context, rate)
    start = begin + round_to_int(rate * LEAD_IN_SECONDS)  # the frame at the start level
    lead_in = start - begin
    if begin < 0 or take.shape[1] <= lead_in or np.any(np.abs(take[:, lead_in] - context[:, start]) > tolerance):
        return context, []
    gains = fade_gains(take.shape[1], rate)
    ahead, _, _ = follow_with_gaps(take[:, lead_in:], context[:, start:], tolerance, gains[lead_in:])
    back, _, _ = follow_with_gaps(take[:, lead_in - 1::-1], context[:, start - 1::-1], tolerance)
    gaps = sorted([(start + i, n) for i, n in ahead] + [(start - i, n) for i, n in back])
    pieces, at = [], 0
    for position, length in gaps:
        pieces += [context[:, at:position], np.zeros((context.shape[0], length), dtype=np.float32)]
        at = position
    return np.concatenate(pieces + [context[:, at:]], axis=1), gaps


def first_difference(got, want, tolerance):
    """(frame, channel, difference) where `got` first differs from `want` (both channels x frames) by more
    than `tolerance`, over the frames both have; None if nowhere."""
    n = min(got.shape[1], want.shape[1])
    channels = min(got.shape[0], want.shape[0])
    wrong = np.abs(got[:channels, :n] - want[:channels, :n]) > tolerance
    if not wrong.any():
        return None
    frame = int(np.argmax(wrong.any(axis=0)))
    channel = int(np.argmax(wrong[:, frame]))
    return frame, channel, float(got[channel, frame] - want[channel, frame])


def match_takes(takes, contexts, rate, tolerance, max_gap=0):
    """Finds the hit each take holds. `takes` maps a name to the take's audio (channels x frames);
    `contexts` are the hits as played, each with what was played around it (or the hit alone, silence
    around it). A take holds a hit when it is the app's take of it, of the same length and channels, every
    sample of every channel within `tolerance`; if `max_gap` allows, with runs of silence of up to that
    many frames put into the input before the app heard it. No two takes may hold the same hit. Returns
    name -> (index of the hit, the gaps' lengths)."""
    matched = {}
    for name, audio in takes.items():
        candidates = []
        for k, context in enumerate(contexts):
            heard, gaps = heard_take(audio, context, rate, tolerance) if max_gap else (context, [])
            want = expected_take(heard, rate)
            candidates.append((want, gaps))
            if (audio.shape == want.shape and first_difference(audio, want, tolerance) is None
                    and all(length <= max_gap for _, length in gaps)):
                matched[name] = (k, [length for _, length in gaps])
                break
        if name in matched:
            continue

        # The hit it was meant to hold is the one whose take it differs from least on the whole.
        def distance(k):
            want = candidates[k][0]
            n = min(audio.shape[1], want.shape[1])
            return float(np.abs(audio[:, :n] - want[:, :n]).mean())
        k = min(range(len(contexts)), key=distance)
        want, gaps = candidates[k]
        wrong = first_difference(audio, want, tolerance)
        raise Failure(
            f"{name} holds no hit played: closest is hit {k + 1}, whose take has {want.shape[1]} frames of "
            f"{want.shape[0]} channels, this one {audio.shape[1]} of {audio.shape[0]}"
            + ("" if wrong is None else f"; channel {wrong[1]} is {wrong[2]:+.3g} off from frame {wrong[0]} on")
            + (f"; silence in it: {[length for _, length in gaps]} frames (at most {max_gap} from the device)"
               if gaps else ""))
    for k in sorted({k for k, _ in matched.values()}):
        holders = sorted(n for n in matched if matched[n][0] == k)
        check(len(holders) == 1, f"{' and '.join(holders)} hold the same hit ({k + 1})")
    return matched


def check_audition(probe, start, take):
    """The output after `start` (a click on a cell, with no input playing) holds `take` at the audition
    gain, every sample of both channels bit for bit, and silence around it."""
    heard = probe.recorded[:, start:probe.frame]
    want = np.float32(AUDITION_GAIN) * take
    sounding = np.nonzero(np.any(heard != 0, axis=0))[0]
    check(len(sounding) > 0, "nothing was played after the click on the cell")
    at = int(sounding[0]) - int(np.argmax(np.any(want != 0, axis=0)))
    check(0 <= at and at + want.shape[1] <= heard.shape[1],
          f"the take played from {at} frames after the click did not fit the {heard.shape[1]} recorded")
    wrong = first_difference(heard[:, at:at + want.shape[1]], want, 0.0)
    check(wrong is None, "the audition is not the take at %.2f: channel %d is %+.3g off from frame %d on"
          % (AUDITION_GAIN, wrong[1], wrong[2], wrong[0]) if wrong else "")
    outside = np.abs(np.delete(heard, np.s_[at:at + want.shape[1]], axis=1)).max()
    check(outside == 0, f"the output is not silent around the audition (up to {outside:.3g})")


def read_wav(path):
    """Frames x channels float32 through sox."""
    info = subprocess.run(["soxi", "-c", path], capture_output=True, text=True, check=True)
    channels = int(info.stdout)
    raw = subprocess.run(["sox", path, "-t", "f32", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype=np.float32).reshape(-1, channels)


# --- steps ------------------------------------------------------------------------------------------

def start(s, mute_input=True, settings=True):
    s.start_jack()
    if settings:
        s.settings.write_jack_setup(mute_input=mute_input)
    s.start_app()
    s.main_window()
    return s.connect_probe()


def capture_hits(s, probe, levels, shots=(), during=lambda shot: True):
    """Presses LISTEN and plays one hit per level; returns the screenshots asked for by hit index, each
    the first from 60 ms into its hit on that shows what `during` looks for (or the last before the
    next hit)."""
    taken = {"armed": press_listen(s)}
    for i, level in enumerate(levels):
        at = probe.play(hit(level, voice=i))
        probe.wait_until(at + int(0.06 * RATE))
        if i in shots:
            taken[i] = s.screenshot(f"hit-{i}")
            while not during(taken[i]) and probe.frame < at + int(0.6 * RATE):
                taken[i] = s.screenshot(f"hit-{i}")
        probe.wait_until(at + int(0.7 * RATE))
    return taken


def pick_with_keys(s, box, steps):
    """Opens a combo box and moves `steps` items down from the current one (up when negative)."""
    before = s.app_windows()
    s.click(*box)
    # Keys sent before the popup is up move the closed box, and the popup then opens on the old item.
    wait_for(lambda: s.app_windows() - before, 30, "the combo box's popup")
    time.sleep(0.2)
    s.key(*(["Down"] * steps if steps > 0 else ["Up"] * -steps))
    s.screenshot("popup")
    s.key("Return")
    time.sleep(0.4)


def save_through_dialog(s, path):
    """SAVE, then type the path into the file dialog's name box and press its Save button."""
    s.click(*SAVE)
    dialog = s.find_window("Save autosamples as")
    s.xdotool("windowactivate", "--sync", dialog)  # keys go to the dialog only once it has the focus
    time.sleep(0.5)
    width, height = s.client_size(dialog)
    s.click(width // 2, height - 62, window=dialog)  # the "file:" box
    s.key("ctrl+a")
    s.type_text(path)
    s.screenshot("save-dialog")
    s.click(width - 54, height - 24, window=dialog)  # "Save"
    wait_for(lambda: not s.xdotool("search", "--onlyvisible", "--name", "^Save autosamples as$").strip(),
             30, "the save dialog to close")


# --- scenarios --------------------------------------------------------------------------------------

def scenario_main(s):
    probe = start(s, mute_input=True)
    check(s.client_size() == (700, 304), f"window content is {s.client_size()}, not the editor's 700 x 304")
    shot = painted(s, "start")
    check(listen_button_state(shot) == "LISTEN" and not filled_cells(shot), "fresh start is not idle")

    # 1. Input passes through to the output (even though the settings said "mute input").
    lag = check_pass_through(probe)
    check(lag == PERIOD, f"pass-through delay is {lag} frames, expected one period")

    # 2. LISTEN, hits, grid fills, meter moves, listening stops by itself when full.
    idle_meter = meter_lit(shot)
    shots = capture_hits(s, probe, LEVELS, shots=(3,), during=lambda shot: meter_lit(shot) > idle_meter + 60)
    armed, during = shots["armed"], shots[3]
    check(listen_button_state(armed) == "STOP", "LISTEN did not turn to STOP")
    check(listening_frame_shown(armed), "no listening frame while listening")
    check(meter_lit(during) > idle_meter + 60, "the meter did not move on a hit")
    check(2 <= len(filled_cells(during)) <= 4, f"cells while filling: {filled_cells(during)}")
    full = s.screenshot_when("full", lambda shot: len(filled_cells(shot)) == 12 and listen_button_state(shot) == "LISTEN",
                             "12 filled cells and listening stopped after 12 hits")
    check(len(filled_cells(full)) == 12, f"filled cells after 12 hits: {filled_cells(full)}")
    check(listen_button_state(full) == "LISTEN", "listening did not stop when the grid was full")
    check(not listening_frame_shown(full), "listening frame still shown on a full grid")

    # 3. A click on the loudest cell plays its take into the output at 0.85.
    clicked_at = probe.frame
    s.click(*cell_centre(5, 1))
    loudest = expected_take(hit(LEVELS[-1], voice=len(LEVELS) - 1), RATE)
    wait_for_playback(probe, clicked_at, loudest.shape[1])
    s.screenshot("audition")
    check_audition(probe, clicked_at, loudest)

    # 4. Steppers: VELOCITY 6 -> 5, RETRIGGER 70 -> 80.
    s.click(*VELOCITY_MINUS)
    s.click(*RETRIGGER_PLUS)
    shot = s.screenshot_when("steppers", lambda shot: len(filled_cells(shot)) == 10, "10 filled cells after VELOCITY -")
    check(len(filled_cells(shot)) == 10 and all(r < 5 for r, _ in filled_cells(shot)),
          f"after VELOCITY 5 the filled cells are {filled_cells(shot)}")

    # SETTINGS opens the panel over the editor; OK stores the device in use. (JACK offers only the
    # server's own buffer size; changing it in the panel is the "buffer-size" scenario.)
    open_settings(s, "settings-open")
    close_settings(s, PANEL_OK, "settings-closed", cells=10)
    setup = wait_for(lambda: stored_setup(s), 30, "the audio setup in the settings file")
    check(setup.get("deviceType") == "JACK" and setup.get("audioOutputDeviceName") == "system",
          f"stored audio setup {setup}")
    check_pass_through(probe)

    # 5. SAVE into a new folder through the file dialog; 10 takes of the 5 x 2 grid as 24-bit WAVs, and
    # the sampler mapping files that name them.
    folder = os.path.join(s.tmp, "kit")
    os.makedirs(folder)
    save_through_dialog(s, os.path.join(folder, "drums.wav"))
    expected = sorted(f"drums_v{v:02d}_rr{r:02d}.wav" for v in range(1, 6) for r in range(1, 3))
    mappings = ["drums.dspreset", "drums.sfz", "drumgizmo", "hydrogen"]
    wait_for(lambda: sorted(os.listdir(folder)) == sorted(expected + mappings), 60,
             f"WAV files {expected} and {mappings}")
    kits = [os.path.join("drumgizmo", "drums", "drumkit.xml"), os.path.join("hydrogen", "drums", "drumkit.xml"),
            os.path.join("hydrogen", "drums.h2drumkit")]
    check(all(os.path.isfile(os.path.join(folder, k)) for k in kits), f"the drum samplers' kits {kits}")
    check_wavs(folder, expected)
    with open(os.path.join(folder, "drums.sfz"), encoding="utf-8") as sfz:
        mapped = sorted(line.split("sample=", 1)[1].strip() for line in sfz if "sample=" in line)
    check(mapped == expected, f"drums.sfz maps {mapped}")

    # 6. Close, check the stored keys, start again and find everything back.
    position = s.move_window(100, 120)
    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly")
    stored = s.settings.read()
    for key in ["audioSetup", "shouldMuteInput", "filterState", "windowX", "windowY"]:
        check(key in stored, f"settings file lacks {key}")
    check_state(stored, layers=5, variants=2, retrigger=80)

    s.start_app()
    s.main_window()
    painted(s, "restarting")

    def near_position():
        x, y = s.window_origin()
        return abs(x - position[0]) <= 2 and abs(y - position[1]) <= 2
    wait_for(near_position, 30, f"the window at {position}, where it was when closed")
    probe = reconnect_probe(s)
    check_pass_through(probe)
    restarted = s.screenshot_when("restarted", lambda shot: len(filled_cells(shot)) == 10,
                                  "10 filled cells after the restart")
    check(len(filled_cells(restarted)) == 10 and all(r < 5 for r, _ in filled_cells(restarted)),
          f"after the restart the filled cells are {filled_cells(restarted)}, not the 10 of the 5 x 2 grid left")
    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly after the restart")
    stored = s.settings.read()
    check_state(stored, layers=5, variants=2, retrigger=80)
    check(stored_setup(s).get("deviceType") == "JACK", "device type not kept")


def stored_setup(s):
    """The DEVICESETUP element in the settings file, once there is one."""
    try:
        setup = s.settings.read().get("audioSetup")
        return dict(setup.attrib) if setup is not None and setup.tag == "DEVICESETUP" else None
    except Exception:
        return None


def reconnect_probe(s):
    if s.probe:
        s.probe.close()
    return s.connect_probe()


def check_state(stored, layers, variants, retrigger):
    state = processor_state_xml(stored["filterState"])
    got = (state.get("columns"), state.get("rows"), state.get("retriggerMs"))
    check(got == (str(layers), str(variants), str(retrigger)), f"stored processor state {got}")


def check_wavs(folder, names, voices=None):
    """24-bit WAVs at 48 kHz, each holding the app's take of a hit of its own (every sample of both
    channels within a 24-bit step; of these voices, all of them by default), quietest layer first."""
    takes = {}
    for name in names:
        path = os.path.join(folder, name)
        info = subprocess.run(["sndfile-info", path], capture_output=True, text=True).stdout
        check(re.search(r"Bit Width\s*:\s*24\b", info) and "0x00010003" in info,  # WAV, PCM 24
              f"{name} is not a 24-bit PCM WAV:\n{info}")
        check(subprocess.run(["soxi", "-b", path], capture_output=True, text=True).stdout.strip() == "24",
              f"soxi does not read {name} as 24-bit")
        check(subprocess.run(["soxi", "-r", path], capture_output=True, text=True).stdout.strip() == "48000",
              f"{name} is not at 48 kHz")
        takes[name] = read_wav(path).T
    voices = list(range(len(LEVELS))) if voices is None else voices
    held = match_takes(takes, [hit(LEVELS[v], voice=v) for v in voices], RATE, STEP_24_BIT)
    layer_numbers = sorted({int(re.search(r"_v(\d\d)_", n).group(1)) for n in names})
    layers = [max(LEVELS[voices[held[n][0]]] for n in names if f"_v{v:02d}_" in n) for v in layer_numbers]
    check(layers == sorted(layers), f"velocity layers are not quietest first: {layers}")


NULL_DEVICE = "Vantreel test null device"
ASOUNDRC = f"""pcm.vantreel_null {{
    type null
    hint {{ show on description "{NULL_DEVICE}" }}
}}
"""


def scenario_buffer_size(s):
    """On an ALSA device (a null device: no sound card here) the panel offers many buffer sizes."""
    with open(os.path.join(s.home, ".asoundrc"), "w") as f:
        f.write(ASOUNDRC)
    s.settings.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP deviceType="ALSA" audioOutputDeviceName="{NULL_DEVICE}"
 audioInputDeviceName="{NULL_DEVICE}" audioDeviceBufferSize="512"/></VALUE></PROPERTIES>
""")
    s.start_app()
    s.main_window()
    painted(s, "start")

    # 512 -> 1024 is 8 items down the list (576, 640, ... 1024); OK keeps it.
    open_settings(s, "settings")
    pick_with_keys(s, BUFFER_BOX, 8)
    s.screenshot("buffer-1024")
    close_settings(s, PANEL_OK, "closed-on-ok")
    # Reopening the device at the new size can take seconds on a loaded machine (seen once in a CI run
    # right after the sanitizer stages); a setup never stored still fails.
    wait_for(lambda: (stored_setup(s) is not None
                      and stored_setup(s).get("audioDeviceBufferSize") == "1024"), 30, "1024 stored after OK")

    # Another size, then Cancel: the panel puts 1024 back and stores it.
    open_settings(s, "settings-again")
    pick_with_keys(s, BUFFER_BOX, -4)
    s.screenshot("buffer-changed-before-cancel")
    # Cancel reopens the device at 1024 and stores it before the panel goes.
    close_settings(s, PANEL_CANCEL, "closed-on-cancel")
    check(stored_setup(s).get("audioDeviceBufferSize") == "1024", "Cancel did not restore the buffer size")

    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly")
    s.start_app()
    s.main_window()
    painted(s, "restarted")
    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly after the restart")
    setup = stored_setup(s)
    check(setup.get("deviceType") == "ALSA" and setup.get("audioDeviceBufferSize") == "1024",
          f"after a restart the stored setup is {setup}")


def scenario_jack_restart(s):
    probe = start(s, mute_input=False)
    check_pass_through(probe)
    s.stop_jack()
    time.sleep(2)
    check(s.app_running(), "the app stopped when the JACK server went away")
    s.screenshot("jack-gone")
    s.start_jack()
    time.sleep(1)
    # The panel still names the lost device; switching the output off and choosing "system" again
    # opens the device on the new server.
    # Not open_settings: after the server's restart, a box clicked as soon as the panel shows may take no
    # click or key for over a minute on a heavily loaded machine; with this half second it does.
    s.click(*SETTINGS)
    time.sleep(0.5)
    s.screenshot("settings-after-restart")
    pick_with_keys(s, OUTPUT_BOX, 1)  # "<< none >>"
    pick_with_keys(s, OUTPUT_BOX, -1)  # "system"
    s.screenshot("device-chosen")
    wait_for(lambda: s.jack_ports(f"{APP_NAME}:out_2"), 30, "the app's ports after choosing the device")
    s.click(*PANEL_OK)
    probe = s.connect_probe()
    check_pass_through(probe)
    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly")


def kept_takes(s):
    """How many takes the app's recovery folder lists, or -1 while it has no readable list."""
    path = os.path.join(s.home, ".config", APP_NAME + ".takes", "takes.xml")
    try:
        return len(ET.parse(path).getroot().findall("TAKE"))
    except (OSError, ET.ParseError):
        return -1


def wait_for_cells(s, count, label):
    """A screenshot once `count` cells show takes, with the audition glow and the meter settled: at least
    0.8 s after the cells showed (a new cell's flash fades within that), and the grid the same as in a
    screenshot 0.3 s before (a repaint running late on a loaded machine)."""
    s.screenshot_when(label, lambda shot: len(filled_cells(shot)) == count, f"{count} filled cells")
    time.sleep(0.8)
    shots = [s.screenshot(label)]

    def settled():
        time.sleep(0.3)
        shots.append(s.screenshot(label))
        before, after = shots[-2:]
        return len(filled_cells(after)) == count and np.array_equal(grid_cells(before), grid_cells(after))
    wait_for(settled, 30, f"the grid of {count} filled cells to settle", 0)
    return shots[-1]


def take_file_names(base, cells):
    """The files a save writes for takes in these cells, (layer, variant) as filled_cells gives them."""
    return sorted(f"{base}_v{layer + 1:02d}_rr{variant + 1:02d}.wav" for layer, variant in cells)


def grid_cells(shot):
    """The pixels of the grid's cells, without the listening frame around them."""
    return shot[GRID_Y:int(GRID_Y + 2 * CELL_H + GAP), GRID_X:int(GRID_X + 6 * CELL_W + 5 * GAP)]


def play_hits(s, probe, voices):
    """Plays the hits of these voices one at a time (LISTEN already on)."""
    for voice in voices:
        at = probe.play(hit(LEVELS[voice], voice=voice))
        probe.wait_until(at + int(0.7 * RATE))


def session_in_new_home(s, name):
    """Closes the app and starts it again for a user of its own (a fresh settings file, no kept takes),
    on the same JACK server."""
    if s.app_running():
        s.close_window()
        check(s.wait_app_exit() == 0, "the app did not exit cleanly")
    s.home = os.path.join(s.tmp, name)
    os.makedirs(os.path.join(s.home, ".config"))
    s.env["HOME"] = s.home
    s.settings = SettingsFile(s.home)
    s.settings.write_jack_setup(mute_input=False)
    s.start_app()
    s.main_window()
    return reconnect_probe(s)


def saved_files(s, name):
    folder = os.path.join(s.tmp, name)
    os.makedirs(folder)
    save_through_dialog(s, os.path.join(folder, "drums.wav"))
    wait_for(lambda: os.path.isfile(os.path.join(folder, "hydrogen", "drums.h2drumkit")), 60,
             f"the save into {name}")
    files = {}
    for root, _, names in os.walk(folder):
        for f in names:
            path = os.path.join(root, f)
            with open(path, "rb") as data:
                files[os.path.relpath(path, folder)] = data.read()
    return folder, files


def check_same_files(got, want, what):
    check(sorted(got) == sorted(want), f"{what}: files {sorted(got)}, expected {sorted(want)}")
    differ = [name for name in got if got[name] != want[name]]
    check(not differ, f"{what}: {differ} differ from the session it should equal")


# The order the hits arrive in, not the order of their loudness.
ARRIVALS = [3, 9, 0, 6, 11, 1, 7, 4, 10, 2, 8, 5]


def scenario_killed(s):
    """The app killed the hard way right after its 7th take: started again, it shows the same 7 takes in
    the same cells; 5 more hits fill the grid, and SAVE writes what a session without the kill writes."""
    probe = start(s, mute_input=False)
    press_listen(s)
    play_hits(s, probe, ARRIVALS[:7])
    before = wait_for_cells(s, 7, "seven-takes")
    shown_at = time.monotonic()
    wait_for(lambda: kept_takes(s) == 7, 30, "the 7th take in the recovery folder", 0.005)
    print(f"the 7th take was on disk {1000 * (time.monotonic() - shown_at):.0f} ms after its cell was seen")
    s.procs["app"].kill()
    s.wait_app_exit()

    s.start_app()
    s.main_window()
    probe = reconnect_probe(s)
    after = wait_for_cells(s, 7, "restarted")
    check(filled_cells(after) == filled_cells(before),
          f"after the kill the takes are in {filled_cells(after)}, before in {filled_cells(before)}")
    changed = int(np.any(grid_cells(after) != grid_cells(before), axis=2).sum())
    check(changed == 0, f"{changed} pixels of the grid differ from before the kill (a level or a cell)")

    press_listen(s)
    play_hits(s, probe, ARRIVALS[7:])
    wait_for_cells(s, 12, "full")
    folder, killed = saved_files(s, "kit")
    check_wavs(folder, sorted(f for f in killed if f.endswith(".wav") and os.sep not in f))

    probe = session_in_new_home(s, "home-unkilled")
    press_listen(s)
    play_hits(s, probe, ARRIVALS)
    wait_for_cells(s, 12, "full-unkilled")
    _, unkilled = saved_files(s, "kit-unkilled")
    check_same_files(killed, unkilled, "the session killed after 7 takes")
    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly")


def cell_holding(s, probe, voice):
    """Auditions each filled cell until one plays the take of this voice's hit; returns that cell."""
    want = np.float32(AUDITION_GAIN) * expected_take(hit(LEVELS[voice], voice=voice), RATE)
    for cell in filled_cells(s.screenshot("looking")):
        clicked_at = probe.frame
        s.click(*cell_centre(*cell))
        wait_for_playback(probe, clicked_at, want.shape[1])
        heard = probe.recorded[:, clicked_at:probe.frame]
        sounding = np.nonzero(np.any(heard != 0, axis=0))[0]
        if len(sounding):
            at = int(sounding[0]) - int(np.argmax(np.any(want != 0, axis=0)))
            if 0 <= at and np.array_equal(heard[:, at:at + want.shape[1]], want):
                return cell
    raise Failure(f"no cell plays the take of hit {voice + 1}")


def scenario_delete_and_undo(s):
    """Delete takes the cell heard last away and Ctrl+Z brings it back; deleted again and followed by one
    more hit, the grid saves what a session that never had that hit saves."""
    probe = start(s, mute_input=False)
    press_listen(s)
    played = [0, 1, 2, 3, 4]
    play_hits(s, probe, played)
    five = wait_for_cells(s, 5, "five-takes")

    fourth = cell_holding(s, probe, 3)
    s.xdotool("windowactivate", "--sync", s.window)
    s.key("Delete")
    wait_for_cells(s, 4, "deleted")
    s.key("ctrl+z")
    back = wait_for_cells(s, 5, "brought-back")
    changed = int(np.any(grid_cells(back) != grid_cells(five), axis=2).sum())
    check(changed == 0, f"{changed} pixels of the grid differ after Ctrl+Z from before Delete")

    check(cell_holding(s, probe, 3) == fourth, "the take came back in another cell")
    s.key("BackSpace")
    wait_for_cells(s, 4, "deleted-again")
    play_hits(s, probe, [5])
    wait_for_cells(s, 5, "one-more")
    folder, edited = saved_files(s, "kit")
    check_wavs(folder, sorted(f for f in edited if f.endswith(".wav") and os.sep not in f), voices=[0, 1, 2, 4, 5])

    probe = session_in_new_home(s, "home-without-hit-4")
    press_listen(s)
    play_hits(s, probe, [0, 1, 2, 4, 5])
    wait_for_cells(s, 5, "never-hit-4")
    _, never = saved_files(s, "kit-never")
    check_same_files(edited, never, "the session with hit 4 deleted")
    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly")


def scenario_corrupt_settings(s):
    s.start_jack()
    broken = {
        "truncated": '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="audioSetup">\n    <DEVICESE',
        "garbage": "\x00\x17not a settings file at all \xff\xfe" * 20,
        "bad values": '<?xml version="1.0"?><PROPERTIES><VALUE name="filterState" val="12.zzz"/>'
                      '<VALUE name="windowX" val="-100"/><VALUE name="audioSetup" val="x"/></PROPERTIES>',
    }
    for label, text in broken.items():
        s.settings.write(text)
        s.start_app()
        s.main_window()
        shot = painted(s, f"corrupt-{label.replace(' ', '-')}")
        check(s.app_running(), f"the app stopped on a {label} settings file")
        check(listen_button_state(shot) == "LISTEN" and not filled_cells(shot), f"not idle ({label})")
        x, y = s.window_origin()
        check(abs(x + 350 - 640) <= 2, f"window not centred on a {label} settings file ({x}, {y})")
        s.close_window()
        check(s.wait_app_exit() == 0, f"unclean exit after a {label} settings file")
        check_state(s.settings.read(), layers=6, variants=2, retrigger=70)


def wait_for_audio(probe, timeout=60.0):
    """Without a window there is nothing to wait for on screen: the ports exist before the app's audio
    callback runs, so wait until a quiet probe tone comes back at the outputs."""
    deadline = time.time() + timeout
    sound = hit(0.05)
    while time.time() < deadline:
        at = probe.play(sound)
        probe.wait_until(at + sound.shape[1] + 6 * PERIOD)
        if np.abs(probe.recorded[:, at:at + sound.shape[1] + 6 * PERIOD]).max() > 0.04:
            return
    raise Failure("no audio came back from the app")


def scenario_no_display(s):
    s.start_jack()
    s.settings.write_jack_setup(mute_input=False)
    app = s.start_app()
    probe = s.connect_probe()
    wait_for_audio(probe)
    check_pass_through(probe)  # the holder runs the audio without a window
    app.send_signal(subprocess.signal.SIGTERM)
    check(s.wait_app_exit(60) == 0, "the app did not exit cleanly on SIGTERM without a display")
    stored = s.settings.read()
    check("filterState" in stored and "audioSetup" in stored, f"settings after the quit: {sorted(stored)}")


def dismiss(s, title):
    alert = s.find_window(title, timeout=60)
    s.screenshot(title.lower() + "-box")
    s.xdotool("windowactivate", "--sync", alert)
    s.key("Return")
    wait_for(lambda: not s.xdotool("search", "--onlyvisible", "--name", f"^{title}$").strip(), 30,
             f"the '{title}' box to close")


def scenario_unwritable_save(s):
    """Neither the recovery folder (a file stands where it should be) nor the chosen folder can be
    written: the app says each once, in a box, and keeps its takes; a save that can write then works."""
    s.start_jack()
    s.settings.write_jack_setup(mute_input=False)
    open(os.path.join(s.home, ".config", APP_NAME + ".takes"), "w").close()
    s.start_app()
    s.main_window()
    probe = s.connect_probe()
    capture_hits(s, probe, [0.3, 0.6])
    dismiss(s, "Takes")
    shot = s.screenshot_when("two-takes", lambda shot: len(filled_cells(shot)) == 2, "2 filled cells")
    check(len(filled_cells(shot)) == 2, f"filled cells: {filled_cells(shot)}")
    blocker = os.path.join(s.tmp, "not-a-folder")
    open(blocker, "w").close()
    save_through_dialog(s, os.path.join(blocker, "kit.wav"))
    dismiss(s, "Save")
    shot = s.screenshot("after-failed-save")
    check(len(filled_cells(shot)) == 2, "takes were lost after a failed save")
    folder = os.path.join(s.tmp, "kit")
    os.makedirs(folder)
    save_through_dialog(s, os.path.join(folder, "kit.wav"))
    wait_for(lambda: [".wav" if f.endswith(".wav") else f for f in sorted(os.listdir(folder))]
             == ["drumgizmo", "hydrogen", "kit.dspreset", "kit.sfz", ".wav", ".wav"],
             60, "the two takes and their mapping files saved after the failed save")
    play_hits(s, probe, [6])  # still listening
    wait_for_cells(s, 3, "three-takes")
    check(not s.xdotool("search", "--onlyvisible", "--name", "^Takes$").strip(),
          "the takes not being kept was said more than once")
    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly")


def scenario_window(s):
    """The app as a user starts it, from wherever it is installed: the window opens at the editor's size,
    painted (a readable LISTEN button, an empty grid, a picture rather than a flat fill), and closes
    cleanly."""
    start(s)
    check(s.client_size() == (700, 304), f"window content is {s.client_size()}, not the editor's 700 x 304")
    shot = painted(s, "window")
    check(listen_button_state(shot) == "LISTEN", "the LISTEN button is not shown ready")
    check(filled_cells(shot) == [], f"a fresh start shows takes in {filled_cells(shot)}")
    colours = len(np.unique(shot.reshape(-1, 3), axis=0))
    check(colours > 200, f"the window shows {colours} colours: it is not painted")
    s.close_window()
    check(s.wait_app_exit() == 0, "the app did not exit cleanly")


LV2_STATE = """@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
    a pset:Preset ;
    lv2:appliesTo <{uri}> ;
    state:state [
        <{uri}:StateString> "{state}"
    ] .
"""


def lv2_states(s):
    """Projects a host could hand the plug-in: none, one holding a take (the plug-in's state after its
    settings, as JUCE's LV2 wrapper stores it), the same with a byte of the take's audio changed, which
    the plug-in must ignore while it loads the settings, and state strings the wrapper must refuse before
    decoding them: a negative size (JUCE's decoder asks for nearly all of memory), a size far beyond its
    characters, and characters outside JUCE's alphabet."""
    with open(os.path.join(SOURCE_DIR, "tests", "plugins", "data", "state-with-one-take.bin"), "rb") as f:
        with_take = f.read()
    damaged = bytearray(with_take)
    damaged[-100] ^= 0x20
    characters = juce_base64_encode(with_take).partition(".")[2]
    middle = len(characters) // 2
    strings = {
        "no-state": None,
        "with-a-take": juce_base64_encode(with_take),
        "damaged-take": juce_base64_encode(bytes(damaged)),
        "negative-size": "-75." + characters,
        "impossible-size": "2000000000." + characters,
        "bad-characters": f"{len(with_take)}." + characters[:middle] + "-~/\u00e9" + characters[middle + 4:],
    }
    folders = {}
    for name, text in strings.items():
        if text is None:
            folders[name] = None
            continue
        folders[name] = os.path.join(s.tmp, name)
        os.makedirs(folders[name])
        with open(os.path.join(folders[name], "state.ttl"), "w", encoding="utf-8") as f:
            f.write(LV2_STATE.format(uri=s.lv2_uri, state=text))
    return folders


def scenario_lv2_in_jalv(s):
    """The LV2 bundle (passed as the app) in Debian's JACK host for LV2 plug-ins: its audio comes through
    unchanged, hits and noise alike, and the host unloads it cleanly, with no project state, with a state
    holding a take, with one whose take is damaged and with state strings the wrapper cannot decode."""
    s.env["LV2_PATH"] = os.path.dirname(os.path.abspath(s.app))
    s.start_jack()
    for label, folder in lv2_states(s).items():
        host = s._spawn("app", ["jalv", "-i", s.lv2_uri] if folder is None
                        else ["jalv", "-i", "-l", folder, s.lv2_uri])
        wait_for(lambda: s.jack_ports(f"{APP_NAME}:audio_out_2") or host.poll() is not None, 60,
                 "the plug-in's JACK ports")
        check(host.poll() is None, f"jalv could not load the plug-in ({label}; see app.log)")
        probe = s.probe = Probe(s.env["JACK_DEFAULT_SERVER"])
        probe.connect(APP_NAME, "audio_in_", "audio_out_")
        lag = check_pass_through(probe, levels=(0.05, 0.5, 1.0))
        noise = np.random.default_rng(5).uniform(-0.9, 0.9, (2, RATE // 2)).astype(np.float32)
        at = probe.play(noise)
        probe.wait_until(at + noise.shape[1] + 6 * PERIOD)
        heard = probe.recorded[:, at + lag:at + lag + noise.shape[1]]
        check(np.array_equal(heard, noise),
              f"noise changed on its way through ({label}; error {np.abs(heard - noise).max():.2e})")
        probe.close()
        s.probe = None
        host.send_signal(subprocess.signal.SIGTERM)
        check(s.wait_app_exit() == 0, f"jalv did not exit cleanly with the plug-in loaded ({label})")
        wait_for(lambda: not s.jack_ports(APP_NAME), 30, "the plug-in's JACK ports to go")


SCENARIOS = {
    "main": scenario_main,
    "buffer-size": scenario_buffer_size,
    "jack-restart": scenario_jack_restart,
    "corrupt-settings": scenario_corrupt_settings,
    "no-display": scenario_no_display,
    "unwritable-save": scenario_unwritable_save,
    "lv2-in-jalv": scenario_lv2_in_jalv,
    "window": scenario_window,
    "killed": scenario_killed,
    "delete-and-undo": scenario_delete_and_undo,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--lv2-uri", help="the plug-in's URI, when --app is an LV2 bundle")
    args = parser.parse_args()

    session = Session(args.app, args.artifacts, display=args.scenario not in ("no-display", "lv2-in-jalv"))
    session.lv2_uri = args.lv2_uri
    return run_scenario(session, SCENARIOS[args.scenario], args.scenario)


if __name__ == "__main__":
    sys.exit(main())
