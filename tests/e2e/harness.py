"""Drives the real standalone app from the outside, as a user would.

A Session owns everything it starts (Xvfb, a window manager, a JACK server,
the app) and stops each of them by process id. Sound goes in and out through
a JACK client ("probe") wired to the app's ports; the screen is read from
screenshots and used through xdotool.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

import numpy as np
from PIL import Image

APP_NAME = "Vantreel Sampler Rado"
RATE = 48000
PERIOD = 256


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_scenario(session, scenario, name):
    """Runs one scenario in the session, closes the session and prints the outcome; returns the exit
    status of the test (0 passed, 1 failed)."""
    try:
        scenario(session)
    except Failure as failure:
        print(f"FAILED {name}: {failure}")
        print(f"screenshots and logs: {session.artifacts}")
        return 1
    except Exception:
        print(f"screenshots and logs: {session.artifacts}")
        raise
    finally:
        session.close()
    print(f"passed {name}")
    return 0


def wait_for(predicate, timeout, what, interval=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise Failure(f"timed out after {timeout} s waiting for {what}")


# --- the settings file ------------------------------------------------------------------------------

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    """JUCE's MemoryBlock::toBase64Encoding: "<size>.<chars>", 6 bits per char, little-endian bits."""
    size_text, _, chars = text.partition(".")
    size = int(size_text)
    value = 0
    for i, ch in enumerate(chars):
        value |= JUCE_BASE64.index(ch) << (6 * i)
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def juce_base64_encode(data):
    """The inverse of juce_base64_decode, as JUCE writes it."""
    value = int.from_bytes(data, "little")
    chars = [JUCE_BASE64[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)]
    return f"{len(data)}." + "".join(chars)


def processor_state_xml(filter_state):
    """The processor state block: magic, length, then the XML text."""
    data = juce_base64_decode(filter_state)
    check(data[:4] == (0x21324356).to_bytes(4, "little"), "filterState is not an XML block")
    length = int.from_bytes(data[4:8], "little")
    return ET.fromstring(data[8:8 + length].rstrip(b"\0").decode("utf-8"))


class SettingsFile:
    def __init__(self, home):
        self.path = os.path.join(home, ".config", APP_NAME + ".settings")

    def write(self, text):
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(text)

    def write_jack_setup(self, mute_input=True, extra=""):
        self.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="{1 if mute_input else 0}"/>
{extra}</PROPERTIES>
""")

    def read(self):
        """Key -> value text, or the XML element for values that hold XML."""
        root = ET.parse(self.path).getroot()
        values = {}
        for v in root.findall("VALUE"):
            values[v.get("name")] = v.get("val") if v.get("val") is not None else (list(v) or [None])[0]
        return values


# --- the JACK probe ---------------------------------------------------------------------------------

class Probe:
    """A JACK client that plays into the app's inputs and records its outputs."""

    def __init__(self, server, seconds=180):
        import jack

        self.client = jack.Client("probe", servername=server, no_start_server=True)
        self.outs = [self.client.outports.register(f"out_{i + 1}") for i in range(2)]
        self.ins = [self.client.inports.register(f"in_{i + 1}") for i in range(2)]
        self.recorded = np.zeros((2, RATE * seconds), dtype=np.float32)
        self.frame = 0  # frames recorded so far = position of the next period
        self.queue = []  # (start frame, 2 x n float32)
        self.lock = threading.Lock()
        self.client.set_process_callback(self._process)
        self.client.activate()

    def _process(self, frames):
        start = self.frame
        for ch in range(2):
            out = self.outs[ch].get_array()
            out.fill(0.0)
        with self.lock:
            for at, audio in self.queue:
                lo, hi = max(at, start), min(at + audio.shape[1], start + frames)
                if lo < hi:
                    for ch in range(2):
                        self.outs[ch].get_array()[lo - start:hi - start] = audio[ch, lo - at:hi - at]
            self.queue = [(at, a) for at, a in self.queue if at + a.shape[1] > start + frames]
        if start + frames <= self.recorded.shape[1]:
            for ch in range(2):
                self.recorded[ch, start:start + frames] = self.ins[ch].get_array()
        self.frame = start + frames

    def connect(self, app_client=APP_NAME, inputs="in_", outputs="out_"):
        for port in self.client.get_ports(f"{re.escape(app_client)}:{inputs}.*", is_audio=True):
            for other in self.client.get_all_connections(port):
                if not other.name.startswith("probe:"):
                    self.client.disconnect(other, port)
        for i in range(2):
            self.client.connect(self.outs[i], f"{app_client}:{inputs}{i + 1}")
            self.client.connect(f"{app_client}:{outputs}{i + 1}", self.ins[i])

    def play(self, audio, delay_seconds=0.05):
        """Queues stereo audio (2 x n) to start shortly; returns its start frame."""
        with self.lock:
            at = self.frame + int(delay_seconds * RATE)
            self.queue.append((at, audio.astype(np.float32)))
        return at

    def wait_until(self, frame):
        check(frame <= self.recorded.shape[1],
              f"frame {frame} lies beyond the probe's {self.recorded.shape[1] // RATE} s of recording")
        wait_for(lambda: self.frame >= frame, 60, f"JACK frame {frame}", 0.02)

    def close(self):
        try:
            self.client.deactivate()
            self.client.close()
        except Exception:
            pass


def hit(level, voice=0, seconds=0.25, decay=0.045):
    """A struck-sounding hit: a short attack, then an exponential decay. Each voice is a sound of its own,
    with other tones on the left and the right (the right about 0.6 of the left's level), so that a take
    holding part of another hit, or the other channel, cannot pass for this one."""
    t = np.arange(int(seconds * RATE)) / RATE
    env = level * np.minimum(t / 0.002, 1.0) * np.exp(-t / decay)
    left = np.sin(2 * np.pi * (200.0 + 7.0 * voice) * t)
    right = 0.6 * np.sin(2 * np.pi * (310.0 - 5.0 * voice) * t + 1.0 + 0.4 * voice)
    return (env * np.vstack([left, right])).astype(np.float32)


def find_lag(reference, recorded, max_lag):
    """The lag (in frames) at which `reference` best matches `recorded`."""
    n = reference.shape[-1]
    scores = [float(np.dot(reference, recorded[lag:lag + n])) for lag in range(max_lag)]
    return int(np.argmax(scores))


# --- the desktop and the app ------------------------------------------------------------------------

class Session:
    # JACK keeps a machine-wide table of at most 8 server names and does not always free an entry
    # when a server stops; a dead server's entry is only reused under the same name. So the tests
    # use a few fixed names, taking the first one that no running server holds.
    JACK_NAMES = ["vantreel-e2e", "vantreel-e2e-2", "vantreel-e2e-3", "vantreel-e2e-4"]

    def __init__(self, app, artifacts, display=True):
        self.app = app
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix="vantreel-e2e-")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(os.path.join(self.home, ".config"))
        self.settings = SettingsFile(self.home)
        self.env = dict(os.environ, HOME=self.home, JACK_DEFAULT_SERVER=self.JACK_NAMES[0],
                        JACK_NO_START_SERVER="1", LC_ALL="C")
        self.env.pop("DISPLAY", None)
        self.env.pop("XDG_CONFIG_HOME", None)
        self.procs = {}
        self.probe = None
        self.shots = 0
        if display:
            self._start_display()

    # processes
    def _spawn(self, name, args, **kw):
        log = open(os.path.join(self.artifacts, name + ".log"), "ab")
        proc = subprocess.Popen(args, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, **kw)
        self.procs[name] = proc
        return proc

    def _stop(self, name, sig=signal.SIGTERM, timeout=10):
        proc = self.procs.pop(name, None)
        if proc is None or proc.poll() is not None:
            return None if proc is None else proc.returncode
        proc.send_signal(sig)
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return None

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        self._spawn("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        check(number.isdigit(), "Xvfb did not report a display")
        self.env["DISPLAY"] = ":" + number
        self._spawn("wm", ["openbox", "--sm-disable"])
        time.sleep(0.5)

    def start_jack(self, period=PERIOD):
        current = self.env["JACK_DEFAULT_SERVER"]
        for name in sorted(self.JACK_NAMES, key=lambda n: n != current):
            self.env["JACK_DEFAULT_SERVER"] = name
            proc = self._spawn("jackd", ["jackd", "-n", name, "--no-realtime", "-S", "-d", "dummy",
                                         "-r", str(RATE), "-p", str(period), "-C", "2", "-P", "2"])
            waited = subprocess.run(["jack_wait", "-w", "-t", "30"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if waited.returncode == 0 and proc.poll() is None:
                return
            self._stop("jackd")
        raise Failure("could not start a JACK server")

    def stop_jack(self):
        if self.probe:
            self.probe.close()
            self.probe = None
        self._stop("jackd", signal.SIGTERM)

    def start_app(self):
        return self._spawn("app", [self.app])

    def app_running(self):
        proc = self.procs.get("app")
        return proc is not None and proc.poll() is None

    def wait_app_exit(self, timeout=60):
        proc = self.procs.get("app")
        try:
            code = proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the app did not exit")
        del self.procs["app"]
        return code

    def connect_probe(self):
        wait_for(lambda: self.jack_ports(f"{APP_NAME}:out_2"), 60, "the app's JACK ports")
        self.probe = Probe(self.env["JACK_DEFAULT_SERVER"])
        self.probe.connect()
        return self.probe

    def jack_ports(self, pattern=""):
        out = subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True).stdout
        return [p for p in out.splitlines() if pattern in p]

    # the desktop
    def xdotool(self, *args):
        # Bounded: "windowactivate --sync" waits for ever for a window that went meanwhile.
        try:
            return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                  timeout=60).stdout
        except subprocess.TimeoutExpired:
            return ""

    def find_window(self, name, timeout=60):
        def search():
            ids = self.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(name)}$").split()
            return ids[0] if ids else None
        return wait_for(search, timeout, f"window '{name}'")

    def app_windows(self):
        """The app's windows on screen now (popup menus are windows of their own)."""
        proc = self.procs.get("app")
        if proc is None:
            return set()
        return set(self.xdotool("search", "--onlyvisible", "--pid", str(proc.pid)).split())

    def main_window(self, timeout=60):
        self.window = self.find_window(APP_NAME, timeout)
        return self.window

    def window_origin(self, window=None):
        """Top-left corner of the window's client area on the screen."""
        out = subprocess.run(["xwininfo", "-id", window or self.window], env=self.env,
                             capture_output=True, text=True).stdout
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
        return x, y

    def move_window(self, x, y, window=None):
        """Moves the app's window (through `window`, such as its frame, if given) and returns its client area's
        corner once it has moved and stays there."""
        placed = self.window_origin()
        self.xdotool("windowmove", window or self.window, str(x), str(y))
        seen = [placed]

        def moved():
            # Moved, and still there half a second later: the window manager may move it in steps.
            time.sleep(0.5)
            seen.append(self.window_origin())
            return seen[-1] != placed and seen[-1] == seen[-2] and seen[-1]
        return wait_for(moved, 30, "the window to move and stay", 0)

    def client_size(self, window=None):
        out = subprocess.run(["xwininfo", "-id", window or self.window], env=self.env,
                             capture_output=True, text=True).stdout
        return (int(re.search(r"Width:\s+(\d+)", out).group(1)),
                int(re.search(r"Height:\s+(\d+)", out).group(1)))

    def click(self, x, y, window=None):
        """Clicks at (x, y) in the client area of the window (the editor's coordinates)."""
        self.xdotool("mousemove", "--window", window or self.window, str(int(x)), str(int(y)))
        time.sleep(0.05)
        self.xdotool("click", "1")
        time.sleep(0.2)

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)
        time.sleep(0.1)

    def type_text(self, text):
        self.xdotool("type", "--delay", "5", text)

    def close_window(self):
        """Alt+F4 on the window, again while it still shows: on a loaded machine the key can be lost (seen
        right after the window had been painted), and the app would never close."""
        def shown():
            return self.window in self.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(APP_NAME)}$").split()
        for _ in range(6):
            self.xdotool("windowactivate", "--sync", self.window)
            self.xdotool("key", "--clearmodifiers", "alt+F4")
            try:
                wait_for(lambda: not shown(), 10, "the window to close")
                return
            except Failure:
                pass
        raise Failure("the window did not close on Alt+F4, sent six times")

    def screenshot(self, label):
        """Saves the screen as an artifact and returns the editor area as an RGB array."""
        self.shots += 1
        path = os.path.join(self.artifacts, f"{self.shots:02d}-{label}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        self.last_shot = path
        image = np.asarray(Image.open(path).convert("RGB")).astype(int)
        ox, oy = self.window_origin()
        return image[oy:oy + 304, ox:ox + 700]

    def screenshot_when(self, label, predicate, what, timeout=30, interval=0.2):
        """Screenshots until one shows what `predicate` (of the editor's area) looks for; returns it. The
        app repaints on its own time, seconds late on a loaded machine, so a check of the screen waits
        for it rather than for a fixed time."""
        shots, paths = [], []

        def shows():
            shots[:] = [self.screenshot(label)]
            paths.append(self.last_shot)
            if len(paths) > 1:
                os.remove(paths.pop(0))  # only the last of those that did not show it is kept
            try:
                return predicate(shots[0])
            except Failure:
                return False  # not readable yet (a repaint half done)
        wait_for(shows, timeout, what, interval)
        return shots[0]

    def close(self):
        if self.probe:
            self.probe.close()
        for name in ["app", "jackd", "wm", "xvfb"]:
            self._stop(name, signal.SIGKILL if name == "app" else signal.SIGTERM)
        shutil.rmtree(self.tmp, ignore_errors=True)
