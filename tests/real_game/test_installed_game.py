"""The real game and inet, installed with cmake --install into a temporary prefix and
started through the wrapper bin/quorix as a player would.

The game runs under Xvfb and is played by keys: the player turns the frame rate off
on the options page, starts a game and quits with F12. The setting lands in the
player's own config.ini, the high scores are written back to the player's
data/local.dat intact, the next start keeps both, and the installed folder is never
written to. inet (without a display) fetches a table from a server on 127.0.0.1
into the player's data/global.dat.

Environment: QUORIX_BUILD_DIR (the build to install); PYTHONPATH holds xsession and
game_screen."""
import http.server
import os
import subprocess
import tempfile
import threading
import time
import unittest

import game_screen
import installed
import xsession

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")

# The game folder's own files, as the wrapper copies them for each player.
OWN = ("config.ini", "data/local.dat", "data/global.dat")


class Served(http.server.BaseHTTPRequestHandler):
    body = b""
    paths = []

    def do_GET(self):
        Served.paths.append(self.path)
        found = self.path == "/global.dat"
        self.send_response(200 if found else 404)
        self.send_header("Content-Length", str(len(Served.body) if found else 0))
        self.end_headers()
        if found:
            self.wfile.write(Served.body)

    def log_message(self, *args):
        pass


@unittest.skipUnless(BUILD, "QUORIX_BUILD_DIR names no build")
class InstalledGame(unittest.TestCase):
    def setUp(self):
        missing = game_screen.missing_from(STAGE)
        if missing:
            self.skipTest(f"the staged game folder has no {missing}")
        tmp = tempfile.TemporaryDirectory(prefix="quorix-real-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.prefix = os.path.join(self.tmp, "prefix")
        self.gamedir = os.path.join(self.prefix, "lib", "quorix")
        self.home = os.path.join(self.tmp, "home")
        # A space in the path, as in many a user's folder names.
        self.data_home = os.path.join(self.tmp, "data home")
        self.userdir = os.path.join(self.data_home, "quorix")
        os.makedirs(self.home)
        installed.install(self, BUILD, self.prefix)
        self.wrapper = os.path.join(self.prefix, "bin", "quorix")
        self.installed = installed.tree(self.prefix)
        self.shipped = {name: game_screen.read(os.path.join(self.gamedir, name)) for name in OWN}

    def env(self, base):
        env = dict(base, HOME=self.home, XDG_DATA_HOME=self.data_home)
        for name in ("QUORIX_CD_IMAGE", "QUORIX_TRACE", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        return env

    def own(self, name):
        path = os.path.join(self.userdir, name)
        self.assertTrue(os.path.isfile(path) and not os.path.islink(path), f"{name} should be the player's own file")
        return game_screen.read(path)

    def start_game(self, display, screen, run):
        out = os.path.join(self.tmp, f"game-{run}.out")
        game = xsession.start([self.wrapper, "game"], dict(self.env(display.env), SDL_AUDIODRIVER="dummy"),
                              self.tmp, out)
        self.addCleanup(xsession.stop, game)
        window = screen.wait_window(game)
        self.assertIsNotNone(window, f"no window named Quorix:\n{game_screen.read(out).decode(errors='replace')}")
        menu = screen.wait_page(game, "main")
        self.assertIsNotNone(menu, f"the main menu never showed:\n{game_screen.read(out).decode(errors='replace')}")
        self.assertEqual(os.readlink(f"/proc/{game.pid}/cwd"), self.userdir)
        return game, window, menu, out

    @staticmethod
    def frame_rate_hidden(screen):
        shot = screen.shot()
        return shot is not None and game_screen.bright_pixels(shot, game_screen.FPS_LINE) == 0

    def test_game_keeps_settings_and_scores_in_player_folder(self):
        missing = game_screen.missing_tools()
        if missing:
            self.skipTest(" and ".join(missing) + " not installed")
        shipped_settings = self.shipped["config.ini"]
        self.assertEqual(len(shipped_settings), 16)
        self.assertEqual(shipped_settings[12], 1, "the shipped settings should show the frame rate")
        self.assertIsNone(game_screen.score_file_problem(self.shipped["data/local.dat"]))

        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            # The pointer waits in the corner, away from the menu items and music buttons.
            display.xdotool("mousemove", "0", "0")
            screen = game_screen.GameScreen(display, self.gamedir)
            game, window, menu, out = self.start_game(display, screen, 1)
            self.assertGreater(game_screen.bright_pixels(menu, game_screen.FPS_LINE), 0, "no frame rate shown")
            started = time.time_ns()

            screen.key(window, "Down", "Return")
            self.assertIsNotNone(screen.wait_page(game, "options", 20), "Options did not open its page")
            screen.key(window, "Down", "Return")
            self.assertTrue(xsession.wait_for(lambda: self.frame_rate_hidden(screen), 20),
                            "Show FPS did not hide the frame rate")
            screen.key(window, "Escape")
            self.assertIsNotNone(screen.wait_page(game, "main", 20), "Escape did not go back to the main menu")
            # Escape keeps the highlight where it was (Options); Up takes it to New game.
            screen.key(window, "Up")
            self.assertTrue(xsession.wait_for(lambda: screen.highlighted(game_screen.NEW_GAME), 10),
                            "Up did not highlight New game")
            screen.key(window, "Return")
            playing = screen.wait_page(game, None, 20)
            self.assertIsNotNone(playing, "New game did not start a game")
            self.assertGreater(game_screen.bright_pixels(playing, game_screen.GAME_INFO), 0, "no game screen")
            screen.quit(self, game, window, out)

            settings = self.own("config.ini")
            self.assertEqual(settings, shipped_settings[:12] + bytes([0]) + shipped_settings[13:],
                             "config.ini should differ from the shipped one in the frame-rate byte only")
            scores = self.own("data/local.dat")
            self.assertIsNone(game_screen.score_file_problem(scores))
            self.assertGreaterEqual(os.stat(os.path.join(self.userdir, "data/local.dat")).st_mtime_ns, started,
                                    "data/local.dat was not written at quit")
            # No score was made: the tables go back as they came.
            self.assertEqual(scores, self.shipped["data/local.dat"])

            # The next start reads the player's settings (no frame rate) and keeps them.
            game, window, menu, out = self.start_game(display, screen, 2)
            self.assertEqual(game_screen.bright_pixels(menu, game_screen.FPS_LINE), 0,
                             "the second start shows the frame rate again")
            screen.quit(self, game, window, out)

        self.assertEqual(self.own("config.ini"), settings)
        self.assertEqual(self.own("data/local.dat"), scores)
        self.assertEqual(self.own("data/global.dat"), self.shipped["data/global.dat"])
        self.assertEqual(installed.tree(self.prefix), self.installed, "the installed folder was written to")

    def test_inet_updates_player_table_from_loopback_server(self):
        rows = [("LOOPBACK", 9000 - 100 * row - difficulty) for difficulty in range(5) for row in range(10)]
        Served.body, Served.paths = game_screen.score_file(rows), []
        self.assertIsNone(game_screen.score_file_problem(Served.body))
        self.assertNotEqual(Served.body, self.shipped["data/global.dat"])
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Served)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)

        # The player's own server address, beside the links the wrapper makes.
        settings = f"[inet]\nurl=http://127.0.0.1:{server.server_port}/global.dat\ntimeout=10\n".encode()
        game_screen.write(os.path.join(self.userdir, "inet.ini"), settings)
        env = self.env(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        done = subprocess.run([self.wrapper, "inet"], env=env, cwd=self.tmp, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(Served.paths, ["/global.dat"])

        self.assertEqual(self.own("data/global.dat"), Served.body)
        self.assertEqual(self.own("inet.ini"), settings)
        self.assertEqual(self.own("config.ini"), self.shipped["config.ini"])
        self.assertEqual(self.own("data/local.dat"), self.shipped["data/local.dat"])
        self.assertEqual(installed.tree(self.prefix), self.installed, "the installed folder was written to")


if __name__ == "__main__":
    unittest.main()
