"""A Windows desktop under Wine for the end-to-end tests of the Windows build.

WineSession is the Linux tests' Session (tests/e2e/harness.py: Xvfb, a window manager, screenshots,
xdotool) with a private Wine prefix in its temporary folder. Everything it starts it stops by process
id, and the prefix's wineserver with `wineserver -k`.
"""

import glob
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from harness import APP_NAME, Session, SettingsFile, check, run_scenario  # noqa: E402

APP_EXE = APP_NAME + ".exe"


class WineSettingsFile:
    """The app's settings file in %APPDATA%, read like the Linux one."""

    def __init__(self, session):
        self.session = session

    @property
    def path(self):
        return os.path.join(self.session.appdata(), APP_NAME, APP_NAME + ".settings")

    def read(self):
        reader = SettingsFile.__new__(SettingsFile)
        reader.path = self.path
        return reader.read()

    def write(self, text):
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(text)


class WineSession(Session):
    def __init__(self, app, artifacts, display=True):
        super().__init__(app, artifacts, display)
        self.prefix = os.path.join(self.tmp, "wineprefix")
        # No Mono or Gecko installer dialogs in a fresh prefix; no debug chatter.
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        WINEARCH="win64")
        self.settings = WineSettingsFile(self)
        self.wine_started = False

    # the prefix
    def wine(self, *args, timeout=120, check_exit=True):
        """Runs a Windows program (or Wine tool) to its end and returns the completed process."""
        self.wine_started = True
        done = subprocess.run(["wine", *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout, stdin=subprocess.DEVNULL)
        if check_exit:
            check(done.returncode == 0, f"wine {' '.join(args)} exited {done.returncode}:\n{done.stderr}")
        return done

    def boot(self):
        """Makes the prefix: a copy of the prepared one (make-wine-prefix.sh) named by
        VANTREEL_WINE_PREFIX_TEMPLATE, or else a new one, which takes Wine several seconds."""
        self.wine_started = True
        template = os.environ.get("VANTREEL_WINE_PREFIX_TEMPLATE", "")
        if template and os.path.isfile(os.path.join(template, "system.reg")):
            subprocess.run(["cp", "-a", template, self.prefix], check=True)
        else:
            subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=180, check=True)
        self.wait_wine_idle()
        check(os.path.isdir(os.path.join(self.prefix, "drive_c", "windows")), "the Wine prefix was not made")

    def wait_wine_idle(self, timeout=120):
        """Waits until no Windows program of the prefix runs any more."""
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=timeout)

    def appdata(self):
        users = [u for u in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*"))
                 if os.path.basename(u) != "Public"]
        check(len(users) == 1, f"expected one Wine user folder, found {users}")
        return os.path.join(users[0], "AppData", "Roaming")

    def windows_path(self, linux_path):
        return "Z:" + os.path.abspath(linux_path).replace("/", "\\")

    def reg_add(self, key, name, value, kind="REG_SZ"):
        self.wine("reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f")

    # the screen
    def screenshot(self, label):
        """The editor area after a full repaint. JUCE 7 on Windows draws what changed when the display
        signals its vertical blank (DXGI's WaitForVBlank), which Wine 8 leaves unimplemented: under Wine
        the window would keep its first picture. Minimising and restoring it makes Windows repaint it
        whole, from the app's current state."""
        if self.app_running() and getattr(self, "window", None):
            self.xdotool("windowminimize", "--sync", self.window)
            time.sleep(0.3)
            self.xdotool("windowactivate", "--sync", self.window)
            time.sleep(0.6)
        return super().screenshot(label)

    # the app
    def start_app(self, exe=None):
        return self._spawn("app", ["wine", exe or self.app])

    def close(self):
        # The app by its process id, then every other Windows process of the prefix (before the prefix
        # goes with the temporary folder), then the window manager and Xvfb.
        self._stop("app", signal.SIGKILL)
        if self.wine_started:
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        super().close()


def run(scenarios, argv=None):
    """Command line of a scenario script: --dist DIR --scenario NAME --artifacts DIR [--extra PATH]
    [--version X.Y.Z]."""
    import argparse

    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True, help="build-windows/dist")
    parser.add_argument("--scenario", required=True, choices=sorted(scenarios))
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--extra", default="", help="a file or folder the scenario needs")
    parser.add_argument("--version", default="", help="the project's version, which the build must carry")
    args = parser.parse_args(argv)

    session = WineSession(os.path.join(args.dist, APP_EXE), args.artifacts)
    session.dist = args.dist
    session.extra = args.extra
    session.version = args.version
    return run_scenario(session, scenarios[args.scenario], args.scenario)

