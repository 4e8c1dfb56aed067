#!/usr/bin/env python3
"""Start-up time and idle CPU of the app against a minimal JUCE standalone app, side by side.

Each round starts each app once under its own Xvfb (with a window manager) and a JACK dummy
server at 48 kHz / 256 frames, with a fresh HOME whose settings file picks the JACK device:
  - start-up: from launching the process to the first screen grab of its window that shows
    painted content (more than a handful of colours), polled every 10 ms; the time at which the
    window was first found shown is printed too, to tell window creation from the first paint;
    the CPU time the process had used by then is printed as well, a figure that a busy machine
    disturbs less than the wall-clock time;
  - idle CPU: user + system CPU time of the process over 20 s of silent input, 3 s after start-up.
Usage: startup_idle.py OUR_APP MINIMAL_APP [ROUNDS] [EARLIER_APP]
EARLIER_APP, an earlier build of our app, is measured in the same rounds, to compare a change side
by side.
"""

import os
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no bytecode caches in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402
from PIL import ImageGrab  # noqa: E402

IDLE_SECONDS = 20
JACK_SETUP = """<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
"""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(app, title, artifacts):
    s = Session(app, artifacts)
    try:
        s.start_jack()
        s.settings.path = os.path.join(s.home, ".config", title + ".settings")
        s.settings.write(JACK_SETUP)
        started = time.monotonic()
        proc = s.start_app()
        startup = mapped = startup_cpu = None
        while time.monotonic() - started < 30:
            ids = s.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()
            if ids:
                mapped = mapped or time.monotonic() - started
                x, y = s.window_origin(ids[0])
                w, h = s.client_size(ids[0])
                grab = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=s.env["DISPLAY"])
                if len(grab.getcolors(maxcolors=1 << 16) or range(1 << 16)) > 8:
                    startup = time.monotonic() - started
                    startup_cpu = cpu_seconds(proc.pid)
                    break
            time.sleep(0.01)
        if startup is None:
            raise RuntimeError(f"{title}: no painted window")
        time.sleep(3)
        before = cpu_seconds(proc.pid)
        time.sleep(IDLE_SECONDS)
        cpu = (cpu_seconds(proc.pid) - before) / IDLE_SECONDS * 100
        return startup, cpu, mapped, startup_cpu
    finally:
        s.close()


def main():
    ours, minimal = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    earlier = sys.argv[4] if len(sys.argv) > 4 else None
    artifacts = tempfile.mkdtemp(prefix="vantreel-bench-")
    order = [("ours", ours, "Vantreel Sampler Rado"), ("minimal", minimal, "Minimal App")]
    if earlier:
        order.append(("earlier", earlier, "Vantreel Sampler Rado"))
    results = {key: [] for key, _, _ in order}
    for r in range(rounds):
        # Rotate the order so that no app always runs on a freshly warmed machine.
        shift = r % len(order)
        for key, app, title in order[shift:] + order[:shift]:
            startup, cpu, mapped, startup_cpu = measure(app, title, os.path.join(artifacts, f"{key}-{r}"))
            results[key].append((startup, cpu, mapped, startup_cpu))
            print(f"round {r + 1} {key:8s} start-up {startup * 1000:7.1f} ms (window shown at"
                  f" {mapped * 1000:7.1f} ms, CPU {startup_cpu * 1000:6.1f} ms)  idle CPU {cpu:5.2f} %",
                  flush=True)

    def median(key, index):
        return statistics.median(v[index] for v in results[key])

    s_ours, s_min = median("ours", 0), median("minimal", 0)
    c_ours, c_min = median("ours", 1), median("minimal", 1)
    print(f"\nmedians over {rounds} rounds (JACK dummy 48 kHz / 256, Xvfb):")
    print(f"  start-up to first painted window: ours {s_ours * 1000:.0f} ms, minimal {s_min * 1000:.0f} ms,"
          f" ratio {s_ours / s_min:.2f}")
    m_ours, m_min = median("ours", 2), median("minimal", 2)
    print(f"  start-up to the window being shown: ours {m_ours * 1000:.0f} ms, minimal {m_min * 1000:.0f} ms,"
          f" ratio {m_ours / m_min:.2f}")
    u_ours, u_min = median("ours", 3), median("minimal", 3)
    print(f"  CPU time used by the first painted window: ours {u_ours * 1000:.0f} ms, minimal {u_min * 1000:.0f} ms,"
          f" ratio {u_ours / u_min:.2f}")
    print(f"  idle CPU over {IDLE_SECONDS} s: ours {c_ours:.2f} %, minimal {c_min:.2f} %,"
          f" ratio {c_ours / c_min if c_min > 0 else float('inf'):.2f}")
    if earlier:
        s_old, m_old, c_old = median("earlier", 0), median("earlier", 2), median("earlier", 1)
        u_old = median("earlier", 3)
        print(f"  earlier build: first painted window {s_old * 1000:.0f} ms (ratio {s_old / s_min:.2f}),"
              f" window shown {m_old * 1000:.0f} ms (ratio {m_old / m_min:.2f}),"
              f" CPU by the first paint {u_old * 1000:.0f} ms (ratio {u_old / u_min:.2f}), idle CPU {c_old:.2f} %")


if __name__ == "__main__":
    main()
