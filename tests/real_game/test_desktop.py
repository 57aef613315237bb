"""The real game as a desktop program, under Xvfb, in a copy of the staged game
folder: how it ends and what it says.

  a pointer left over a menu item  picks nothing until it moves: Return starts a game
  no sound device                  one line on standard error, and the game plays on
  controls.ini                     with a byte-order mark and CRLF: a key of the player's
                                   pauses the game; bad entries and a key for two actions
                                   are named in a box at start and on standard error
  Alt+Enter                        a resizable window, the picture scaled to fit between
                                   bars, its size kept for the next run; the window's
                                   class is the desktop entry's StartupWMClass
  a full disk                      the high scores and settings that could not be written
                                   are named in the game's box, with the reason
  SIGTERM while a message box      the box goes and the game ends
  window closed while a box        the same

Environment: QUORIX_BUILD_DIR (its stage folder is the game); PYTHONPATH holds
xsession and game_screen."""
import ctypes
import os
import signal
import subprocess
import time
import unittest

import game_screen
import xsession

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "quorix.desktop.in")
STAGE = os.path.join(BUILD, "stage")


def children(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                found.append(int(entry))
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(display_name, window):
    """What a window manager's close button does: WM_DELETE_WINDOW sent to the window."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display_name.encode())
    if not dpy:
        raise RuntimeError("cannot open " + display_name)
    event = _Event()
    event.client.type = 33  # ClientMessage
    event.client.window = int(window)
    event.client.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


@unittest.skipUnless(BUILD, "QUORIX_BUILD_DIR names no build")
class DesktopGame(unittest.TestCase):
    def setUp(self):
        self.tmp = game_screen.copy_of_stage(self, STAGE, "quorix-desktop-")
        self.folder = os.path.join(self.tmp, "game")
        self.out = os.path.join(self.tmp, "game.out")
        self.display = xsession.Display(game_screen.WIDTH, game_screen.HEIGHT)
        self.addCleanup(self.display.close)
        self.display.xdotool("mousemove", "0", "0")

    def start(self, display=None, **env):
        environment = dict((display or self.display).env, SDL_AUDIODRIVER="dummy")
        environment.pop("QUORIX_TRACE", None)
        environment.update(env)
        game = xsession.start(["./game"], environment, self.folder, self.out)
        self.addCleanup(xsession.stop, game)
        return game

    def start_command(self, command):
        """The game started by a command of its own (which ends by running ./game)."""
        environment = dict(self.display.env, SDL_AUDIODRIVER="dummy")
        environment.pop("QUORIX_TRACE", None)
        game = xsession.start(command, environment, self.folder, self.out)
        self.addCleanup(xsession.stop, game)
        return game

    def output(self):
        """What the game has written to its output so far."""
        return game_screen.said(self.out)

    def test_no_sound_device_is_said_once_and_the_game_plays_on(self):
        game = self.start(SDL_AUDIODRIVER="no-such-driver")
        screen = game_screen.GameScreen(self.display, self.folder)
        self.assertIsNotNone(screen.wait_page(game, "main"), self.output())
        lines = [line for line in self.output().splitlines() if "sound" in line]
        self.assertEqual(len(lines), 1, self.output())
        self.assertIn("plays silent", lines[0])

    def test_unmoved_pointer_picks_nothing(self):
        # The desktop left the pointer over Options; the window appears under it.
        options = (420, 275)
        self.display.xdotool("mousemove", *map(str, options))
        game = self.start()
        screen = game_screen.GameScreen(self.display, self.folder)
        window = screen.wait_window(game)
        self.assertIsNotNone(screen.wait_page(game, "main"), self.output())
        time.sleep(0.5)
        self.assertTrue(screen.highlighted(game_screen.NEW_GAME), "the item under the unmoved pointer was picked")
        screen.key(window, "Return")
        playing = screen.wait_page(game, None, 20)
        self.assertIsNotNone(playing, "Return did not start a game")
        self.assertGreater(game_screen.bright_pixels(playing, game_screen.GAME_INFO), 0, "no game screen")
        # Moved for real, the pointer picks what it stands over.
        screen.key(window, "Escape")
        self.assertIsNotNone(screen.wait_page(game, "main", 20), "Escape did not open the menu")
        self.display.xdotool("mousemove", str(options[0] + 5), str(options[1]))
        self.assertTrue(xsession.wait_for(lambda: not screen.highlighted(game_screen.NEW_GAME), 10),
                        "the moved pointer was not seen")

    def window_named(self, name):
        """A top-level window of that name (xdotool cannot read a name SDL writes as UTF-8)."""
        for line in self.display.run("xwininfo", "-root", "-tree").splitlines():
            if f'"{name}"' in line:
                return line.split()[0]
        return None

    def box_text(self, box):
        """The text the message box process shows."""
        with open(f"/proc/{box}/environ", "rb") as f:
            for entry in f.read().split(b"\0"):
                if entry.startswith(b"QUORIX_MESSAGE_BOX_TEXT="):
                    return entry.split(b"=", 1)[1].decode(errors="replace")
        return ""

    def test_controls_file(self):
        # Written by an editor that starts with a byte-order mark and ends lines in CRLF, with one
        # key for two actions and a key nobody knows.
        game_screen.write(os.path.join(self.folder, "controls.ini"),
                          b"\xef\xbb\xbf[keys]\r\npause = P\r\nrotate = Wobble\r\nleft = A\r\nright = A\r\n")
        game = self.start()
        screen = game_screen.GameScreen(self.display, self.folder)
        window = screen.wait_window(game)
        self.assertIsNotNone(window, self.output())
        # Told without a terminal: one box at start naming the lines.
        box = self.box_shown(game)
        told = self.box_text(box)
        self.assertIn('controls.ini line 3: unknown key "Wobble" for rotate, which keeps its default', told)
        self.assertIn("controls.ini line 5: A is already left's key (line 4), so right keeps its default", told)
        self.assertIn('controls.ini line 3: unknown key "Wobble"', self.output())
        box_window = xsession.wait_for(lambda: self.window_named("Quorix settings"), 20)
        self.assertIsNotNone(box_window, "the box has no window")
        self.display.key(box_window, "Return")
        self.assertTrue(xsession.wait_for(lambda: not alive(box), 20), "Return did not close the box")
        self.assertIsNotNone(screen.wait_page(game, "main"), self.output())
        screen.key(window, "Return")
        self.assertIsNotNone(screen.wait_page(game, None, 20), "Return did not start a game")
        screen.key(window, "p")
        self.assertIsNotNone(screen.wait_page(game, "main", 20), "the player's pause key did not open the menu")

    def test_window_mode(self):
        with open(DESKTOP_ENTRY) as f:
            wm_class = [line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass=")]
        self.assertEqual(len(wm_class), 1, "the desktop entry names no StartupWMClass")
        display = xsession.Display(1280, 720)
        self.addCleanup(display.close)
        display.xdotool("mousemove", "0", "0")

        def geometry(window):
            out = display.xdotool("getwindowgeometry", window)
            return tuple(int(v) for v in out.split("Geometry:")[1].split()[0].split("x"))

        def position(window):
            out = display.xdotool("getwindowgeometry", window)
            return tuple(int(v) for v in out.split("Position:")[1].split()[0].split(","))

        def start():
            game = self.start(display)
            screen = game_screen.GameScreen(display, self.folder)
            window = screen.wait_window(game)
            self.assertIsNotNone(window, self.output())
            self.assertTrue(xsession.wait_for(lambda: geometry(window) == (1280, 720), 30), self.output())
            time.sleep(1.0)
            display.key(window, "alt+Return")
            return game, window

        def windowed(size):
            return xsession.wait_for(lambda: geometry(window) == size, 10)

        game, window = start()
        props = display.run("xprop", "-id", window, "WM_CLASS", "WM_NORMAL_HINTS")
        self.assertIn(f'WM_CLASS(STRING) = "{wm_class[0]}", "{wm_class[0]}"', props)
        self.assertTrue(windowed((800, 600)), "Alt+Enter did not make an 800 x 600 window")
        hints = display.run("xprop", "-id", window, "WM_NORMAL_HINTS")
        self.assertNotIn("maximum size: 800 by 600", hints, "the window cannot be resized")

        display.xdotool("windowsize", window, "1000", "500")
        self.assertTrue(windowed((1000, 500)))
        time.sleep(0.5)
        shot = game_screen.parse_ppm(subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                                                    env=display.env, capture_output=True, check=True).stdout)
        left, top = position(window)
        # 800 x 600 scaled by 5/6 is 667 x 500: bars of 166 on either side.
        bar = game_screen.bright_pixels(shot, (left, top, left + 160, top + 500), level=20)
        picture = game_screen.bright_pixels(shot, (left + 170, top, left + 830, top + 500))
        self.assertEqual(bar, 0, "no bar beside the picture")
        self.assertGreater(picture, 1000, "no picture in the window")
        self.assertEqual(game_screen.bright_pixels(shot, (left + 840, top, left + 1000, top + 500), level=20), 0)

        display.key(window, "alt+Return")
        self.assertTrue(windowed((1280, 720)), "Alt+Enter did not cover the screen again")
        display.key(window, "F12")
        self.assertEqual(xsession.exit_code(game, 30), 0, self.output())

        game, window = start()
        self.assertTrue(windowed((1000, 500)), "the window size was not kept for the next run")

    def box_shown(self, game):
        """The process showing a message box for the game, once its box has had time to show."""
        box = xsession.wait_for(lambda: children(game.pid), 60, 0.1)
        self.assertTrue(box, "no message box came up:\n" + self.output())
        time.sleep(1.0)
        self.assertIsNone(game.poll(), self.output())
        return box[0]

    def test_a_full_disk_is_told_in_a_box(self):
        # config.ini and data/local.dat live on a small file system of the game's own (a mount
        # namespace, as the user mapped to root), filled before the game starts; the table's rows
        # are below zero, so any finished game takes a row.
        if subprocess.run(["unshare", "-rm", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace for this user")
        disk = os.path.join(self.tmp, "disk")
        os.mkdir(disk)
        kept = os.path.join(self.tmp, "kept")
        os.mkdir(kept)
        os.rename(os.path.join(self.folder, "config.ini"), os.path.join(kept, "config.ini"))
        game_screen.write(os.path.join(kept, "local.dat"), game_screen.score_file([("OLD", -1)] * 50))
        os.remove(os.path.join(self.folder, "data", "local.dat"))
        os.symlink(os.path.join(disk, "config.ini"), os.path.join(self.folder, "config.ini"))
        os.symlink(os.path.join(disk, "local.dat"), os.path.join(self.folder, "data", "local.dat"))
        script = ('mount -t tmpfs -o size=64k quorix-full "$1" && cp "$2/config.ini" "$2/local.dat" "$1" && '
                  '{ cat /dev/zero > "$1/filler"; } 2>/dev/null; exec ./game')
        game = self.start_command(["unshare", "-rm", "sh", "-c", script, "sh", disk, kept])
        screen = game_screen.GameScreen(self.display, self.folder)
        window = screen.wait_window(game)
        self.assertIsNotNone(window, self.output())
        self.assertIsNotNone(screen.wait_page(game, "main"), self.output())

        # A game of dropped pieces, its name typed into the table: the row cannot be written.
        screen.key(window, "Return")
        self.assertIsNotNone(screen.wait_page(game, None, 20), "New game did not start a game")
        self.display.xdotool("windowfocus", "--sync", window)
        self.display.xdotool("keydown", "space")
        over = screen.wait_page(game, "highscores", 180)
        self.display.xdotool("keyup", "space")
        self.assertIsNotNone(over, "the game did not end on the high-score page")
        time.sleep(0.5)
        screen.key(window, "Z", "E", "D", "Return")
        self.assertIn("The high scores could not be saved to data/local.dat: No space left on device",
                      self.answer_box(game, window))

        # Still full at the quit: the row and the settings are both told, and the game ends.
        screen.key(window, "Escape", "F12")
        told = []
        while xsession.exit_code(game, 5) is None:
            told.append(self.answer_box(game, window))
            self.assertLess(len(told), 4, told)
        self.assertEqual(game.returncode, 0, self.output())
        self.assertTrue(any("The settings could not be saved to config.ini: No space left on device" in t
                            for t in told), told)
        self.assertTrue(any("data/local.dat" in t for t in told), told)

    def answer_box(self, game, window):
        """The text of the message box the game shows, once its OK has been pressed."""
        box = self.box_shown(game)
        text = self.box_text(box)
        # The box's window has the game's caption: it is the one that is not the game's.
        box_window = xsession.wait_for(lambda: self.other_window_named("Quorix", window), 20)
        self.assertIsNotNone(box_window, "the box has no window")
        self.display.key(box_window, "Return")
        self.assertTrue(xsession.wait_for(lambda: not alive(box), 20), "Return did not close the box")
        return text

    def other_window_named(self, name, window):
        """A top-level window of that name other than window (an xdotool id)."""
        for line in self.display.run("xwininfo", "-root", "-tree").splitlines():
            if f'"{name}"' in line and int(line.split()[0], 16) != int(window):
                return line.split()[0]
        return None

    def test_game_ends_while_a_message_box_is_up(self):
        # A picture missing from the folder: the game says which in a box while it loads.
        os.remove(os.path.join(self.folder, "data", "Exit.bmp"))
        for how in ("SIGTERM", "window closed"):
            with self.subTest(how=how):
                game = self.start()
                window = game_screen.GameScreen(self.display, self.folder).wait_window(game)
                self.assertIsNotNone(window, self.output())
                box = self.box_shown(game)
                if how == "SIGTERM":
                    game.send_signal(signal.SIGTERM)
                else:
                    close_window(self.display.name, window)
                self.assertIsNotNone(xsession.exit_code(game, 10), f"the game went on after {how}:\n" + self.output())
                self.assertFalse(alive(box), "the message box stayed")


if __name__ == "__main__":
    unittest.main()
