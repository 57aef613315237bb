"""Journals mean the same on every processor: each journal, replayed by game-script natively, as
wasm32 under node and as arm64 under qemu-user, reaches the same final state, the same log and the
same local table, byte for byte.

The journals: runs recorded here by the native game-script from seeded random play (through game
overs with names typed, pauses), the score tests' ten minutes of good play (bombs, levels, the
punishment piece), and the golden set of tests/golden/ with the final dumps committed beside them.
The real game's own journals are replayed on every processor by tests/real_replay.

Environment: see processors.py; PYTHONPATH holds this folder and tests/real_game."""
import glob
import json
import os
import random
import subprocess
import tempfile
import unittest

import game_screen
import processors

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")
# Five tables of ten rows below any score a game can make: every game asks for a name.
LOW_TABLE = [("OLD", -1000 - i) for i in range(50)]


def random_play(seed, seconds):
    """A game-script script: a new game, then random play with the held drop, names typed
    whenever the game asks, a pause now and then, for about `seconds` of game time."""
    r = random.Random(seed)
    lines = ["wait 2500", "key press RETURN", "wait 400"]
    elapsed = 0
    while elapsed < seconds * 1000:
        choice = r.random()
        if choice < 0.45:
            key = r.choice(["LEFT", "RIGHT", "UP"])
            wait = r.randint(20, 250)
            lines += [f"key press {key}", f"wait {wait}"]
        elif choice < 0.85:
            wait = r.randint(60, 700)
            lines += ["key down DOWN", f"wait {wait}", "key up DOWN"]
        elif choice < 0.97:
            # A name, should the game ask for one; otherwise Return starts the next game.
            wait = 300
            lines += [f"key press {r.choice('ABCDEFGHIJKLMNOPQRSTUVWXYZ')}" for _ in range(r.randint(1, 5))]
            lines += ["key press RETURN", "wait 300", "key press RETURN", "wait 300"]
        else:
            wait = r.randint(200, 1500)
            lines += ["key press ESCAPE", f"wait {wait}", "key press ESCAPE", "wait 100"]
        elapsed += wait
    lines += ["wait 1000", "key press F12", "wait 1000"]
    return "\n".join(lines) + "\n"


class PortableReplay(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.runners = processors.runners()

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="quorix-portable-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def replay_everywhere(self, journal, name, table=None):
        """Replays journal on every processor; returns (processor, Replay) pairs, native first."""
        out = []
        for processor, command in self.runners:
            folder = processors.game_folder(os.path.join(self.tmp, f"{name}-{processor}"), table)
            out.append((processor, processors.replay(command, journal, folder)))
        return out

    def assertAllAlike(self, replays, expected_dump=None):
        native_name, native = replays[0]
        self.assertIsNotNone(native.dump, f"{native_name}: no dump\n{native.errors[-2000:]}")
        if expected_dump is not None:
            diff = processors.departures(expected_dump, native.dump)
            self.assertEqual(diff, [], f"{native_name} against the recorded state:\n" + "\n".join(diff[:30]))
        for processor, other in replays[1:]:
            self.assertEqual(other.status, native.status, f"{processor}: {other.errors[-2000:]}")
            self.assertIsNotNone(other.dump, f"{processor}: no dump\n{other.errors[-2000:]}")
            diff = processors.differences(native.dump, other.dump)
            self.assertEqual(diff, [], f"{processor} against {native_name}:\n" + "\n".join(diff[:30]))
            self.assertEqual(other.log, native.log, f"{processor}: the replay's log differs")
            self.assertEqual(other.table, native.table, f"{processor}: the local table differs")
            self.assertEqual(other.errors, native.errors, f"{processor}: the replay's messages differ")

    def test_recorded_runs_replay_alike_everywhere(self):
        table = game_screen.score_file(LOW_TABLE)
        for seed in (1, 2, 3):
            with self.subTest(seed=seed):
                folder = processors.game_folder(os.path.join(self.tmp, f"played-{seed}"), table)
                script = os.path.join(self.tmp, f"play-{seed}.txt")
                with open(script, "w") as f:
                    f.write(random_play(seed, 240))
                journal = os.path.join(self.tmp, f"run-{seed}.qrj")
                dump = os.path.join(self.tmp, f"played-{seed}.json")
                done = subprocess.run([os.path.join(processors.STAGE, "game-script"), "--dir", folder, "--record",
                                       journal, script], env=dict(os.environ, QUORIX_FINAL_DUMP=dump),
                                      capture_output=True, text=True, timeout=300)
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                games = [line for line in done.stdout.splitlines() if "gameover.wav" in line]
                self.assertGreaterEqual(len(games), 1, "the random play reached no game over")
                with open(dump, "rb") as f:
                    played = json.loads(f.read())
                replays = self.replay_everywhere(journal, f"seed-{seed}", table)
                self.assertEqual(replays[0][1].status, 0, replays[0][1].errors[-2000:])
                self.assertAllAlike(replays, played)

    def test_ten_minutes_of_good_play_replay_alike_everywhere(self):
        """The score tests' long run: a player that clears rows for ten minutes of the game's time,
        with every bomb, level and punishment piece that brings."""
        recorder = os.path.join(processors.BUILD, "tests", "scores", "record_journals")
        done = subprocess.run([recorder, self.tmp, "--long"], capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        replays = self.replay_everywhere(os.path.join(self.tmp, "long.qrj"), "long")
        self.assertIn("game difficulty", replays[0][1].log)
        self.assertAllAlike(replays)

    def test_golden_journals_replay_to_their_dumps_everywhere(self):
        journals = sorted(glob.glob(os.path.join(GOLDEN, "*.qrj")))
        self.assertTrue(journals, f"no golden journal in {GOLDEN}")
        for journal in journals:
            with self.subTest(journal=os.path.basename(journal)):
                with open(journal[:-4] + ".json", "rb") as f:
                    expected = json.loads(f.read())
                self.assertAllAlike(self.replay_everywhere(journal, os.path.basename(journal)[:-4]), expected)


if __name__ == "__main__":
    unittest.main()
