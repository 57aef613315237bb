"""The replay on screen: a run recorded headless by game-script (a game started, played for
twenty seconds of its time, quit with F12) is shown by the real game under Xvfb.

  at 16x, left at its end          the state it ends with is the state the run ended with
  at 1x, paused at once, left      it ends paused near its start, far from the run's end

Environment: QUORIX_BUILD_DIR (its stage folder is the game); PYTHONPATH holds xsession and
game_screen."""
import json
import os
import subprocess
import time
import unittest

import game_screen
import xsession

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")

SCRIPT = """localtime 2001-02-03 04:05:06
wait 300
key press RETURN
wait 2000
key down LEFT
wait 400
key up LEFT
key press UP
wait 6000
key press SPACE
wait 12000
key press ESCAPE
wait 200
key press F12
wait 4000
"""


@unittest.skipUnless(BUILD, "QUORIX_BUILD_DIR names no build")
class ReplayViewer(unittest.TestCase):
    def setUp(self):
        tmp = game_screen.copy_of_stage(self, STAGE, "quorix-viewer-")
        self.folder = os.path.join(tmp, "game")
        self.tmp = tmp
        self.journal = os.path.join(tmp, "run.qrj")
        with open(os.path.join(tmp, "run.txt"), "w") as f:
            f.write(SCRIPT)
        recorded = os.path.join(tmp, "recorded.json")
        env = dict(os.environ, QUORIX_FINAL_DUMP=recorded)
        done = subprocess.run(["./game-script", "--record", self.journal, os.path.join(tmp, "run.txt")],
                              cwd=self.folder, env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(recorded) as f:
            self.recorded = json.load(f)

    def view(self, display, *options, keys=()):
        """Runs game --replay with options; presses keys (name, seconds to wait first) once the
        window shows; returns the final dump and what the game said."""
        dump = os.path.join(self.tmp, "viewed.json")
        if os.path.exists(dump):
            os.remove(dump)
        out = os.path.join(self.tmp, "viewer.out")
        env = dict(display.env, QUORIX_FINAL_DUMP=dump, SDL_AUDIODRIVER="dummy")
        game = xsession.start(["./game", "--replay", self.journal, *options], env, self.folder, out)
        self.addCleanup(xsession.stop, game)
        window = display.find_window("Quorix replay", game.pid, timeout=30)
        self.assertIsNotNone(window, "no replay window")
        for name, wait in keys:
            time.sleep(wait)
            display.key(window, name)
        game.wait(90)
        said = game_screen.said(out)
        self.assertEqual(game.returncode, 0, said)
        with open(dump) as f:
            return json.load(f), said

    def test_fast_replay_reaches_the_runs_end(self):
        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            state, said = self.view(display, "--speed", "16", "--leave-at-end")
        self.assertEqual(state, self.recorded, said)

    def test_paused_replay_is_left_where_it_stood(self):
        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            state, said = self.view(display, keys=[("space", 0.5), ("Escape", 2.0)])
        # Paused within the first second or so of a run of some 25 seconds.
        self.assertLess(state["frames"], self.recorded["frames"] // 4, said)


if __name__ == "__main__":
    unittest.main()
