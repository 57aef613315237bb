"""The launcher dialog in a real X display: what each button and key starts, when
the dialog closes, a missing target, and the layout against a reference picture.
Stub programs named game and inet and a stub browser record that they ran.

Environment: QUORIX_LAUNCHER (the program), QUORIX_BANNER (the banner bitmap it
was built with; may be missing). --update-reference rewrites the reference."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import xsession

LAUNCHER = os.environ.get("QUORIX_LAUNCHER", "launcher")
BANNER = os.environ.get("QUORIX_BANNER", "")
ICON = os.path.join(os.path.dirname(BANNER), "launcher-icon-32.png") if BANNER else ""
REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "launcher-layout.png")
TITLE = "Game Launcher v.1.33"
HOME_URL = "https://quorix.example.org/start?from=launcher"

# The dialog's client area stands in the middle of a window wide enough for the caption.
WINDOW_WIDTH, CLIENT_LEFT = 300, (300 - 207) // 2
# Centres of the buttons, in window pixels.
LAUNCH, UPDATE, HOME, CLOSE = ((CLIENT_LEFT + x, y) for x, y in ((103, 80), (103, 119), (103, 158), (100, 211)))
BANNER_BOX = (CLIENT_LEFT + 5, 7, 200, 50)  # x, y, width, height

STUB = """#!/bin/sh
echo "{name} $$ $(pwd) $#:$1" >> "{log}"
exec sleep 30
"""


class LauncherRun:
    """One launcher in a fresh game folder with recording stubs."""

    def __init__(self, display, targets=("game", "inet", "url"), opener_script=STUB):
        self.display = display
        self.dir = tempfile.TemporaryDirectory(prefix="quorix-launcher-")
        self.log = os.path.join(self.dir.name, "runs.log")
        opener = os.path.join(self.dir.name, "bin", "opener")
        os.makedirs(os.path.dirname(opener))
        if opener_script:
            self.write(opener, opener_script.format(name="opener", log=self.log), executable=True)
        for name in ("game", "inet"):
            if name in targets:
                self.write(os.path.join(self.dir.name, name), STUB.format(name=name, log=self.log), True)
        if "url" in targets:
            self.add_shortcut()
        env = dict(display.env, QUORIX_OPENER=opener)
        self.output = os.path.join(self.dir.name, "launcher.out")
        self.proc = xsession.start([LAUNCHER], env, self.dir.name, self.output)
        self.window = display.find_window(TITLE, pid=self.proc.pid)

    @staticmethod
    def write(path, text, executable=False):
        with open(path, "w") as f:
            f.write(text)
        if executable:
            os.chmod(path, 0o755)

    def add_shortcut(self):
        self.write(os.path.join(self.dir.name, "MyHomePage.url"), f"[InternetShortcut]\r\nURL={HOME_URL}\r\n")

    def runs(self):
        try:
            with open(self.log) as f:
                return [line.split(" ", 3) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def wait_runs(self, count):
        xsession.wait_for(lambda: len(self.runs()) >= count)
        return self.runs()

    def wait_exit(self):
        try:
            return self.proc.wait(10)
        except subprocess.TimeoutExpired:
            return None

    def alive(self, pid):
        try:
            os.kill(int(pid), 0)
            return True
        except ProcessLookupError:
            return False

    def close(self):
        for run in self.runs():
            if self.alive(run[1]):
                os.kill(int(run[1]), 9)
        xsession.stop(self.proc)
        self.dir.cleanup()


class LauncherTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = xsession.Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def start(self, **kw):
        run = LauncherRun(self.display, **kw)
        self.addCleanup(run.close)
        self.assertIsNotNone(run.window, "the launcher window did not appear")
        return run

    def act(self, run, action):
        kind, what = action
        if kind == "click":
            self.display.click(run.window, *what)
        else:
            self.display.key(run.window, what)

    def test_buttons_and_keys(self):
        rows = [
            # name, actions, whether the launcher closes, programs started
            ("Launch Quorix", [("click", LAUNCH)], True, ["game"]),
            ("Return", [("key", "Return")], True, ["game"]),
            ("Update twice", [("click", UPDATE), ("click", UPDATE)], False, ["inet", "inet"]),
            ("Home page twice", [("click", HOME), ("click", HOME)], False, ["opener", "opener"]),
            ("Escape, then Home page", [("key", "Escape"), ("click", HOME)], False, ["opener"]),
            ("Close", [("click", CLOSE)], True, []),
            # The focus starts on Close, the only tab stop, and stays there.
            ("Space", [("key", "space")], True, []),
            ("Tab, then space", [("key", "Tab"), ("key", "space")], True, []),
        ]
        for name, actions, closes, started in rows:
            with self.subTest(name):
                run = self.start()
                for action in actions:
                    self.act(run, action)
                if closes:
                    self.assertEqual(run.wait_exit(), 1, "the launcher should have closed with exit code 1")
                runs = run.wait_runs(len(started))
                self.assertEqual([r[0] for r in runs], started)
                for r in runs:
                    self.assertEqual(os.path.realpath(r[2]), os.path.realpath(run.dir.name))
                    if r[0] == "opener":
                        self.assertEqual(r[3], "1:" + HOME_URL)
                    else:
                        self.assertEqual(r[3], "0:", "targets are started without arguments")
                    # Started, not waited for: still running after the click was handled.
                    self.assertTrue(run.alive(r[1]), f"{r[0]} was not left running")
                if not closes:
                    self.assertIsNone(run.proc.poll(), "the launcher should have stayed open")
                    self.display.click(run.window, *CLOSE)
                    self.assertEqual(run.wait_exit(), 1)
                    self.assertEqual(len(run.runs()), len(started))

    def test_missing_targets_are_told(self):
        """The updater or the Home page that cannot be started says why, in a window of its own
        and on stderr, and the launcher stays open."""
        rows = [
            ("no updater", UPDATE, "Internet high scores", "The updater could not be started.: inet is not here"),
            ("no shortcut", HOME, "Home page",
             "The home page could not be opened.: MyHomePage.url: No such file or directory"),
        ]
        for name, button, title, said in rows:
            with self.subTest(name):
                run = self.start(targets=())
                self.display.click(run.window, *button)
                box = self.display.find_window(title, pid=run.proc.pid)
                self.assertIsNotNone(box, "no message said what could not be started")
                self.assertIsNone(run.proc.poll(), "the launcher should have stayed open")
                self.assertEqual(run.runs(), [])
                with open(run.output) as f:
                    self.assertIn(said, f.read())
                run.close()

    def test_home_page_without_a_browser_says_so(self):
        rows = [
            ("the opener finds no browser", '#!/bin/sh\necho "{name} $$" >> "{log}"\nexit 3\n'),
            ("no opener at all", None),
        ]
        for name, script in rows:
            with self.subTest(name):
                run = self.start(opener_script=script)
                self.display.click(run.window, *HOME)
                box = self.display.find_window("Home page", pid=run.proc.pid)
                self.assertIsNotNone(box, "no message said the address could not be opened")
                self.assertIsNone(run.proc.poll(), "the launcher should have stayed open")
                with open(run.output) as f:
                    self.assertIn(f"the address {HOME_URL} could not be opened", f.read())
                run.close()  # its message goes with it, before the next row looks for one

    def test_layout(self):
        run = self.start()
        geometry = self.display.xdotool("getwindowgeometry", run.window)
        self.assertIn(f"Geometry: {WINDOW_WIDTH}x232", geometry)
        with tempfile.TemporaryDirectory() as tmp:
            shot = os.path.join(tmp, "shot.png")
            masked = os.path.join(tmp, "masked.png")
            x, y, w, h = BANNER_BOX

            def differing():
                self.display.screenshot(run.window, shot)
                subprocess.run(["convert", shot, "-fill", "black", "-draw",
                                f"rectangle {x},{y} {x + w - 1},{y + h - 1}", masked], check=True)
                if "--update-reference" in sys.argv:
                    subprocess.run(["convert", masked, REFERENCE], check=True)
                diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", masked, REFERENCE,
                                       os.path.join(tmp, "diff.png")], capture_output=True, text=True)
                self.assertIn(diff.returncode, (0, 1), diff.stderr)
                return float(diff.stderr.split()[0])

            # The first picture may be taken before the window has finished drawing.
            # A few anti-aliased pixels may differ; a moved or resized control does not fit this.
            xsession.wait_for(lambda: differing() < 100, timeout=5, interval=0.2)
            self.assertLess(differing(), 100, f"the window differs from {REFERENCE}")
            self.check_banner(shot, tmp)

    @unittest.skipUnless(shutil.which("xprop"), "xprop (x11-utils) is not installed")
    def test_window_manager_hints(self):
        run = self.start()
        props = self.display.run("xprop", "-id", run.window, "_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS",
                                 "_NET_WM_ICON")
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", props)
        # Motif functions: flag 1 says they are given; 0x21 is "all but close" (no close box).
        self.assertRegex(props, r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x1, 0x21,")
        if os.path.exists(ICON):
            self.assertIn("Icon (32 x 32)", props)

    def check_banner(self, shot, tmp):
        x, y, w, h = BANNER_BOX
        crop = os.path.join(tmp, "banner.png")
        subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", crop], check=True)
        if BANNER and os.path.exists(BANNER):
            diff = subprocess.run(["compare", "-metric", "AE", crop, BANNER, "null:"],
                                  capture_output=True, text=True)
            self.assertEqual(diff.stderr.split()[0], "0", "the banner is not shown as it is at (5, 7)")
        else:
            colours = subprocess.run(["convert", crop, "-format", "%k", "info:"], capture_output=True,
                                     text=True, check=True).stdout
            self.assertEqual(colours, "1", "without a banner its place stays empty")


if __name__ == "__main__":
    unittest.main(argv=[a for a in sys.argv if a != "--update-reference"])
