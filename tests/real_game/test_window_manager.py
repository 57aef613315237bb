"""The real game on a desktop with a window manager (openbox under Xvfb), as a player uses it:

  another window active for 90 s of the     the pause menu shows when the game is back, the
  game's time in play, then back            well as it was
  the process stopped for 2 s in play       the same
  a game that took a row, the difficulty    the row and the difficulty kept, at once (no
  changed, then the window closed by the    farewell)
  window manager, SIGTERM or SIGHUP
  the window moved, maximised, restarted    the same place, maximised, and the size from
                                            before maximising when restored
  a window.ini larger than the screen       the window fits the screen

The game's clock is moved ahead by a preloaded library (QUORIX_CLOCK_SHIFT_LIBRARY), so 90 s of
the game's time pass in a moment.

Environment: QUORIX_BUILD_DIR (its stage folder is the game), QUORIX_CLOCK_SHIFT_LIBRARY;
PYTHONPATH holds xsession and game_screen."""
import json
import os
import shutil
import signal
import struct
import subprocess
import time
import unittest

import game_screen
import xsession
from test_desktop import close_window

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")
CLOCK_SHIFT = os.environ.get("QUORIX_CLOCK_SHIFT_LIBRARY", "")
NORMAL = 1


def below_zero_tables():
    """Tables whose normal one holds scores below zero from its fifth row on, so that a game that
    ends with 0 points takes row 4."""
    rows = []
    for difficulty in range(5):
        for row in range(10):
            score = [900, 800, 700, 500][row] if row < 4 else -10 * row
            rows.append((f"ROW{row}" if difficulty == NORMAL else " ", score if difficulty == NORMAL else 0))
    return game_screen.score_file(rows)


@unittest.skipUnless(BUILD and shutil.which("openbox") and shutil.which("wmctrl"),
                     "no build, openbox or wmctrl")
class WindowManagerGame(unittest.TestCase):
    def setUp(self):
        self.tmp = game_screen.copy_of_stage(self, STAGE, "quorix-wm-")
        self.folder = os.path.join(self.tmp, "game")
        self.out = os.path.join(self.tmp, "game.out")
        self.dump = os.path.join(self.tmp, "final.json")
        self.shift = os.path.join(self.tmp, "clock-shift")
        self.move_clock(0)

    def desktop(self, width=800, height=600):
        display = xsession.Display(width, height)
        self.addCleanup(display.close)
        wm = xsession.start(["openbox", "--sm-disable"], display.env, self.tmp, os.path.join(self.tmp, "wm.out"))
        self.addCleanup(xsession.stop, wm)
        self.assertTrue(xsession.wait_for(lambda: display.run("wmctrl", "-m", check=False).startswith("Name:"), 20),
                        "openbox did not start")
        display.xdotool("mousemove", "0", "0")
        return display

    def move_clock(self, milliseconds):
        with open(self.shift, "wb") as f:
            f.write(struct.pack("=q", milliseconds))

    def start(self, display, menu=True):
        env = dict(display.env, SDL_AUDIODRIVER="dummy", QUORIX_FINAL_DUMP=self.dump,
                   QUORIX_CLOCK_SHIFT=self.shift)
        env.pop("QUORIX_TRACE", None)
        if CLOCK_SHIFT:
            # A sanitizer's runtime has to come first of all.
            ldd = subprocess.run(["ldd", os.path.join(self.folder, "game")], capture_output=True, text=True).stdout
            first = [line.split("=>")[1].split()[0] for line in ldd.splitlines() if "libasan" in line and "=>" in line]
            env["LD_PRELOAD"] = ":".join(first + [CLOCK_SHIFT])
        game = xsession.start(["./game"], env, self.folder, self.out)
        self.addCleanup(xsession.stop, game)
        screen = game_screen.GameScreen(display, self.folder)
        window = screen.wait_window(game)
        self.assertIsNotNone(window, self.output())
        if menu:  # the pages are told apart on a screen of the game's own size only
            self.assertIsNotNone(screen.wait_page(game, "main"), self.output())
        return game, screen, window

    def output(self):
        return game_screen.said(self.out)

    def quit(self, game, screen, window):
        screen.key(window, "F12")
        self.assertEqual(xsession.exit_code(game, 30), 0, "the game did not end after F12:\n" + self.output())
        with open(self.dump) as f:
            return json.load(f)

    def play(self, screen, game, window):
        screen.key(window, "Return")
        self.assertIsNotNone(screen.wait_page(game, None, 20), "Return did not start a game")
        time.sleep(0.5)

    def assert_well_as_it_was(self, state):
        self.assertFalse(state["gameOver"], "the game was lost")
        landed = sum(cell[0] != -1 for row in state["well"] for cell in row)
        self.assertEqual(landed, 0, "pieces landed while the game was away")

    @unittest.skipUnless(CLOCK_SHIFT and shutil.which("xmessage"), "no clock to move or no xmessage")
    def test_ninety_seconds_in_another_window_pause_the_game(self):
        display = self.desktop()
        game, screen, window = self.start(display)
        self.play(screen, game, window)
        other = xsession.start(["xmessage", "-geometry", "200x60+10+10", "elsewhere"], display.env, None, "/dev/null")
        self.addCleanup(xsession.stop, other)
        elsewhere = display.find_window("xmessage", timeout=20)
        self.assertIsNotNone(elsewhere, "no other window")
        display.xdotool("windowactivate", "--sync", elsewhere)
        time.sleep(1.0)
        self.move_clock(90_000)
        time.sleep(0.5)
        display.xdotool("windowactivate", "--sync", window)
        self.assertIsNotNone(screen.wait_page(game, "main", 20), "back from the other window, the game is not paused")
        self.assert_well_as_it_was(self.quit(game, screen, window))

    def test_a_stopped_process_pauses_the_game(self):
        display = self.desktop()
        game, screen, window = self.start(display)
        self.play(screen, game, window)
        os.kill(game.pid, signal.SIGSTOP)
        time.sleep(2.0)
        os.kill(game.pid, signal.SIGCONT)
        self.assertIsNotNone(screen.wait_page(game, "main", 20), "after the stop, the game is not paused")
        self.assert_well_as_it_was(self.quit(game, screen, window))

    def test_closing_keeps_a_finished_games_row_and_the_settings(self):
        for how in ("the window manager", "SIGTERM", "SIGHUP"):
            with self.subTest(how=how):
                game_screen.write(os.path.join(self.folder, "data", "local.dat"), below_zero_tables())
                display = self.desktop()
                game, screen, window = self.start(display)
                self.play(screen, game, window)
                # The drop key held: the well fills, the game is over and takes row 4.
                display.xdotool("keydown", "space")
                over = screen.wait_page(game, "highscores", 120)
                display.xdotool("keyup", "space")
                self.assertIsNotNone(over, "the game did not end:\n" + self.output())
                time.sleep(0.5)
                screen.key(window, "k", "e", "e", "p", "Return", "Escape")
                self.assertIsNotNone(screen.wait_page(game, "main", 20), "Escape did not go to the main menu")
                # Options, then the difficulty one up: normal to hard.
                screen.key(window, "Down", "Return")
                self.assertIsNotNone(screen.wait_page(game, "options", 20), "Options did not open")
                screen.key(window, "Return")
                time.sleep(0.5)
                asked = time.monotonic()
                if how == "the window manager":
                    close_window(display.name, window)
                else:
                    os.kill(game.pid, signal.SIGTERM if how == "SIGTERM" else signal.SIGHUP)
                self.assertEqual(xsession.exit_code(game, 20), 0, f"the game did not end after {how}:\n" + self.output())
                self.assertLess(time.monotonic() - asked, 2.5, "the game took its farewell")
                settings = game_screen.read(os.path.join(self.folder, "config.ini"))
                self.assertEqual(struct.unpack("<i", settings[:4])[0], NORMAL + 1, "the difficulty was not kept")
                table = game_screen.score_tables(game_screen.read(os.path.join(self.folder, "data", "local.dat")))
                self.assertEqual(table[NORMAL][4], ("KEEP", 0), "the game's row was not kept")
                game_screen.write(os.path.join(self.folder, "config.ini"), settings[:0] + struct.pack("<i", NORMAL)
                                  + settings[4:])

    def test_the_window_keeps_its_place_and_maximised_state(self):
        display = self.desktop(1280, 720)

        def geometry(window):
            out = display.xdotool("getwindowgeometry", window)
            place = tuple(int(v) for v in out.split("Position:")[1].split()[0].split(","))
            size = tuple(int(v) for v in out.split("Geometry:")[1].split()[0].split("x"))
            return place, size

        def maximised(window):
            return "_NET_WM_STATE_MAXIMIZED_VERT" in display.run("xprop", "-id", window, "_NET_WM_STATE")

        def windowed():
            game, screen, window = self.start(display, menu=False)
            self.assertTrue(xsession.wait_for(lambda: geometry(window)[1] == (1280, 720), 30), self.output())
            time.sleep(1.0)
            display.key(window, "alt+Return")
            self.assertTrue(xsession.wait_for(lambda: geometry(window)[1][0] < 1280 or maximised(window), 20),
                            "Alt+Enter made no window")
            time.sleep(1.0)
            return game, screen, window

        game, screen, window = windowed()
        display.run("wmctrl", "-i", "-r", window, "-e", "0,150,100,900,500")
        self.assertTrue(xsession.wait_for(lambda: geometry(window)[1] == (900, 500), 10), "the window was not resized")
        time.sleep(0.5)
        place = geometry(window)
        self.quit(game, screen, window)

        game, screen, window = windowed()
        self.assertTrue(xsession.wait_for(lambda: geometry(window) == place, 10),
                        f"the window came back at {geometry(window)}, not {place}")
        display.run("wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz")
        self.assertTrue(xsession.wait_for(lambda: maximised(window), 10), "the window manager did not maximise it")
        time.sleep(0.5)
        self.quit(game, screen, window)

        game, screen, window = windowed()
        self.assertTrue(xsession.wait_for(lambda: maximised(window), 10), "the window came back not maximised")
        display.run("wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz")
        self.assertTrue(xsession.wait_for(lambda: geometry(window) == place, 10),
                        f"restored, the window is at {geometry(window)}, not {place}")
        self.quit(game, screen, window)

        # A size and place from a far larger screen: the window comes up wholly on this one.
        game_screen.write(os.path.join(self.folder, "window.ini"),
                          b"[window]\nwidth=16384\nheight=16384\nx=-7680\ny=-7808\nmaximized=0\n")
        game, screen, window = windowed()
        info = display.run("xwininfo", "-id", window)

        def field(name):
            return int(info.split(name + ":")[1].split()[0])
        x, y, w, h = (field(n) for n in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        self.assertTrue(0 <= x and 0 <= y and x + w <= 1280 and y + h <= 720, f"the window stands at {(x, y, w, h)}")
        self.quit(game, screen, window)


if __name__ == "__main__":
    unittest.main()
