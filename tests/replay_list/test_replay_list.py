"""replay-list, what `quorix replay` shows without a file: the journals of a replays folder, the
one with the best game first, each with its best game's score, difficulty and name; a journal
without a finished game after those, a damaged one last with the reason; what the replays found
kept for the next listing. The journals are recorded at test time by game-script in a copy of
the staged game folder.

Environment: QUORIX_BUILD_DIR (its stage folder is the game); PYTHONPATH holds game_screen and
xsession."""
import os
import shutil
import subprocess
import tempfile
import unittest

from game_screen import score_file

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")


@unittest.skipUnless(BUILD, "QUORIX_BUILD_DIR names no build")
class ReplayList(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="quorix-replay-list-")
        self.addCleanup(tmp.cleanup)
        self.folder = os.path.join(tmp.name, "game")
        shutil.copytree(STAGE, self.folder, symlinks=True, ignore=shutil.ignore_patterns("replays"))
        # Every game takes a row of this table, so each asks for a name.
        with open(os.path.join(self.folder, "data", "local.dat"), "wb") as f:
            f.write(score_file([("OLD", -1000 - i) for i in range(50)]))
        self.replays = os.path.join(self.folder, "replays")
        os.makedirs(self.replays)
        self.tmp = tmp.name

    def record(self, name, lines):
        script = os.path.join(self.tmp, name + ".txt")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        done = subprocess.run([os.path.join(self.folder, "game-script"), "--record",
                               os.path.join(self.replays, name), script], cwd=self.folder, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout[-2000:] + done.stderr)
        with open(os.path.join(self.replays, name), "rb") as f:
            return f.read()

    def listing(self):
        done = subprocess.run([os.path.join(self.folder, "replay-list")], cwd=self.folder, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_best_games_first_then_the_rest(self):
        played = ["wait 1000", "key press RETURN"]
        for _ in range(150):  # fast fall until the well is full
            played += ["key down DOWN", "wait 400", "key up DOWN", "wait 50"]
        played += ["key press Z", "key press E", "key press D", "key press RETURN", "wait 500", "key press F12",
                   "wait 3000"]
        game = self.record("20261218-101500.qrj", played)
        self.record("20261218-111500.qrj", ["wait 1000", "key press F12", "wait 3000"])
        damaged = bytearray(game)
        damaged[len(damaged) // 2] ^= 0x20
        with open(os.path.join(self.replays, "20261218-121500.qrj"), "wb") as f:
            f.write(damaged)
        with open(os.path.join(self.replays, "notes.txt"), "w") as f:
            f.write("not a journal")

        done = subprocess.run([os.path.join(self.folder, "replay-list")], cwd=self.folder, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = [line for line in done.stdout.splitlines() if ".qrj" in line]
        names = [next(word for word in line.split() if word.endswith(".qrj")) for line in lines]
        self.assertEqual(names, ["20261218-101500.qrj", "20261218-111500.qrj", "20261218-121500.qrj"], done.stdout)
        self.assertEqual(lines[0].split()[:3], ["0", "normal", "ZED"], done.stdout)
        self.assertIn("no game finished", lines[1])
        self.assertIn("cannot be played back", lines[2])
        self.assertIn("damaged", lines[2])
        self.assertNotIn("notes.txt", done.stdout)

        # What the replays found is kept beside the journals; the next listing says the same, and
        # a journal replaced under its name, or a damaged cache, is replayed again.
        cache = os.path.join(self.replays, "verified.cache")
        self.assertTrue(os.path.isfile(cache), os.listdir(self.replays))
        self.assertEqual(self.listing(), done.stdout)
        with open(os.path.join(self.replays, "20261218-111500.qrj"), "rb") as f:
            no_game = f.read()
        with open(os.path.join(self.replays, "20261218-101500.qrj"), "wb") as f:
            f.write(no_game)
        replaced = self.listing()
        self.assertNotIn("ZED", replaced)
        self.assertEqual(replaced.count("no game finished"), 2, replaced)
        with open(cache, "r+b") as f:
            f.seek(20)
            f.write(b"\xff" * 40)
        self.assertEqual(self.listing(), replaced)

        empty = os.path.join(self.tmp, "empty")
        os.makedirs(empty)
        done = subprocess.run([os.path.join(self.folder, "replay-list"), empty], cwd=self.folder,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("No replays", done.stdout)
        # Named as a path the player can find from anywhere.
        self.assertIn("No replays in " + empty + " ", done.stdout)

    def test_cut_inside_the_end_mark_is_whole_for_both(self):
        """A journal cut inside its 24-byte end mark holds every event of the run: game-script
        replays it to the game's quit with status 0 and no word of an early end, and replay-list
        does not call it cut; one cut inside its last block ends early for both."""
        whole = self.record("20261218-101500.qrj", ["wait 1000", "key press F12", "wait 3000"])
        cases = [("inside the end mark", whole[:-10], False), ("inside the last block", whole[:-40], True)]
        for what, cut, early in cases:
            with self.subTest(what):
                for name in os.listdir(self.replays):
                    os.remove(os.path.join(self.replays, name))
                path = os.path.join(self.replays, "20261218-101500.qrj")
                with open(path, "wb") as f:
                    f.write(cut)
                done = subprocess.run([os.path.join(self.folder, "game-script"), "--replay", path], cwd=self.folder,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual("ends" in done.stderr or "cut short" in done.stderr, early, done.stderr)
                self.assertEqual("ends early" in self.listing(), early)


if __name__ == "__main__":
    unittest.main()
