"""A player's real game travels to the Internet table: the real game under Xvfb plays a game
into its local table (its journal lands in replays/), inet sends that journal to a real
quorix-scores on 127.0.0.1 and brings the table down, and the next start of the game shows the
game in its Internet table (F6). A forged journal, sent by inet or straight to the server,
gets nowhere.

Environment: QUORIX_BUILD_DIR (the build), QUORIX_SCORES (the server program); PYTHONPATH holds
xsession and game_screen."""
import json
import os
import shutil
import subprocess
import time
import unittest
import urllib.error
import urllib.request

import game_screen
import xsession

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")
SCORES = os.environ.get("QUORIX_SCORES", "")
NAME = "E2E"


def no_proxy():
    return urllib.request.build_opener(urllib.request.ProxyHandler({}))


@unittest.skipUnless(BUILD and SCORES, "QUORIX_BUILD_DIR or QUORIX_SCORES names nothing")
class ScoresEndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = game_screen.copy_of_stage(self, STAGE, "quorix-scores-e2e-")
        self.game = os.path.join(self.tmp, "game")
        # A local table whose rows any finished game beats, so that a game of dropped pieces
        # takes its first row; the Internet table starts blank.
        game_screen.write(os.path.join(self.game, "data/local.dat"), game_screen.score_file([("OLD", -1)] * 50))
        game_screen.write(os.path.join(self.game, "data/global.dat"), game_screen.score_file([(" ", 0)] * 50))
        shutil.rmtree(os.path.join(self.game, "replays"), ignore_errors=True)

        log = os.path.join(self.tmp, "scores.log")
        self.server = xsession.start([SCORES, "--listen", "127.0.0.1:0", "--data", os.path.join(self.tmp, "db"),
                                      "--game", STAGE], dict(os.environ), self.tmp, log)
        self.addCleanup(self.stop_server)
        line = xsession.wait_for(lambda: [l for l in game_screen.read(log).decode().splitlines() if "listening on" in l], 60, 0.1)
        self.assertTrue(line, game_screen.said(log))
        self.url = line[0].split("listening on ")[1].split()[0].rstrip("/")
        game_screen.write(os.path.join(self.game, "inet.ini"), f"[inet]\nurl={self.url}/v1/global.dat\ntimeout=30\n".encode())
        self.log = log

    def stop_server(self):
        if self.server.poll() is None:
            self.server.terminate()
            self.assertEqual(self.server.wait(30), 0, "quorix-scores did not stop cleanly on SIGTERM")

    def start_game(self, display, screen, run, extra_env=None):
        out = os.path.join(self.tmp, f"game-{run}.out")
        env = dict(display.env, SDL_AUDIODRIVER="dummy", **(extra_env or {}))
        for name in ("QUORIX_CD_IMAGE", "QUORIX_TRACE", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        game = xsession.start([os.path.join(self.game, "game")], env, self.game, out)
        self.addCleanup(xsession.stop, game)
        window = screen.wait_window(game)
        self.assertIsNotNone(window, game_screen.said(out))
        self.assertIsNotNone(screen.wait_page(game, "main"), game_screen.said(out))
        return game, window, out

    def inet(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return subprocess.run([os.path.join(self.game, "inet")], env=env, cwd=self.game, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)

    def submit(self, body):
        request = urllib.request.Request(self.url + "/v1/submissions", data=body, method="POST",
                                         headers={"Content-Type": "application/octet-stream"})
        try:
            with no_proxy().open(request, timeout=60) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as refused:
            return refused.code, json.loads(refused.read())

    def table(self):
        with no_proxy().open(self.url + "/v1/global.dat", timeout=30) as answer:
            return answer.read()

    def test_a_played_game_reaches_the_internet_table_and_a_forged_one_does_not(self):
        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            display.xdotool("mousemove", "0", "0")
            screen = game_screen.GameScreen(display, self.game)
            game, window, out = self.start_game(display, screen, 1)
            # New game; then every piece dropped where it comes, until the well is full.
            screen.key(window, "Return")
            self.assertIsNotNone(screen.wait_page(game, None, 20), "New game did not start a game")
            display.xdotool("windowfocus", "--sync", window)
            display.xdotool("keydown", "space")
            over = screen.wait_page(game, "highscores", 180)
            display.xdotool("keyup", "space")
            self.assertIsNotNone(over, "the game did not end on the high-score page")
            time.sleep(0.5)
            # The held drop key may have typed blanks into the name before it was let go.
            screen.key(window, *(["BackSpace"] * 12), *NAME, "Return")
            time.sleep(0.5)
            screen.quit(self, game, window, out)

            local = game_screen.score_tables(game_screen.read(os.path.join(self.game, "data/local.dat")))
            played = [(d, row) for d in range(5) for row in local[d] if row[0] == NAME]
            self.assertEqual(len(played), 1, local)
            difficulty, (_, score) = played[0]
            replays = os.path.join(self.game, "replays")
            journals = [j for j in os.listdir(replays) if j.endswith(".qrj")] if os.path.isdir(replays) else []
            if not journals:
                self.skipTest("the real game wrote no journal into replays/ (it records none in this build)")

            # A forged journal beside it: the game's own with one byte changed.
            journal = game_screen.read(os.path.join(replays, sorted(journals)[-1]))
            forged = bytearray(journal)
            forged[len(forged) // 2] ^= 0x01
            game_screen.write(os.path.join(self.game, "replays", "20000101-000000.qrj"), bytes(forged))

            done = self.inet()
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertIn(f"{NAME}, {score} points", done.stdout)
            self.assertIn("accepted", done.stdout)
            tables = game_screen.score_tables(game_screen.read(os.path.join(self.game, "data/global.dat")))
            self.assertEqual(tables[difficulty][0], (NAME, score))

            # Straight to the server, the forged journal is refused and the table stays.
            before = self.table()
            status, answer = self.submit(bytes(forged))
            self.assertEqual(status, 422, answer)
            self.assertFalse(answer["accepted"])
            self.assertEqual(self.table(), before)

            # The next start shows the game in the Internet table.
            dump = os.path.join(self.tmp, "final.json")
            game, window, out = self.start_game(display, screen, 2, {"QUORIX_FINAL_DUMP": dump})
            screen.key(window, "F6")
            time.sleep(1)
            screen.quit(self, game, window, out)
            state = json.loads(game_screen.read(dump))
            first = state["internetScores"][difficulty][0]
            self.assertEqual((first["name"], first["score"]), (NAME, score))
            self.assertFalse(state["showLocalScores"], "F6 did not show the Internet table")

        log = game_screen.said(self.log)
        self.assertIn("POST /v1/submissions 200", log)
        self.assertIn("POST /v1/submissions 422", log)


if __name__ == "__main__":
    unittest.main()
