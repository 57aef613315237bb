"""The real game against its own journal. The staged game, in a copy of its folder, runs under
Xvfb on the real clock for a minute or more, played by a random player (player.py) with keys,
clicks, pointer moves, focus changes and Alt+Enter, through at least one game over with a name
typed, and quits with F12; QUORIX_FINAL_DUMP makes it write its state as it ends. Its journal,
replayed headless by game-script in a fresh copy of the folder, must end in the same state and
the same local high-score table, byte for byte. The local table starts below zero, so every game
takes a row and asks for a name.

A game killed outright leaves a journal that plays back to its last block and says it was cut
there. The installed game's run, played through the wrapper, is listed by `quorix replay` and
shown on screen to the played run's final state at 1x and at 16x.

Environment: QUORIX_BUILD_DIR (its stage folder is the game); QUORIX_REPLAY_SEED (the player's
seed); PYTHONPATH holds xsession and game_screen."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import game_screen
import installed
import player
import processors
import xsession

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")
SEED = int(os.environ.get("QUORIX_REPLAY_SEED", "1"))
PLAY_SECONDS = 60

# Five tables of ten rows below any score a game can make.
LOW_TABLE = [("OLD", -1000 - i) for i in range(50)]


def set_speed(display, window, speed):
    """Sets the on-screen replay's speed with its keys: 1 to 5 for 1x to 16x."""
    display.key(window, str({1: 1, 2: 2, 4: 3, 8: 4, 16: 5}[speed]))


def table_names(state):
    """The names of the games played (the rows not below zero) in a final state's local tables."""
    if isinstance(state, dict):
        if "localScores" in state:
            return [e["name"] for table in state["localScores"] for e in table if e.get("score", 0) >= 0]
        return [n for v in state.values() for n in table_names(v)]
    return []


class RealGameCase(unittest.TestCase):
    """A temporary folder, and the real game started on a display with a random player at it."""

    def setUp(self):
        missing = game_screen.missing_from(STAGE)
        if missing:
            self.skipTest(f"the staged game folder has no {missing}")
        missing = game_screen.missing_tools() + [t for t in ("xmessage",) if not shutil.which(t)]
        if missing:
            self.skipTest(" and ".join(missing) + " not installed")
        tmp = tempfile.TemporaryDirectory(prefix="quorix-replay-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def log(self, path):
        return game_screen.read(path).decode(errors="replace")[-3000:] if os.path.exists(path) else ""

    def start_played(self, display, args, env, cwd, folder, seed, background=False):
        """Starts the game (args, in cwd, with its game folder `folder`) and waits for its main
        menu; returns the process, the player and the file its output goes to."""
        display.xdotool("mousemove", "0", "0")
        helpers = []
        self.addCleanup(lambda: [xsession.stop(h) for h in helpers])
        other = player.other_window(display, helpers)
        self.assertIsNotNone(other, "xmessage showed no window")
        env = dict(env, SDL_AUDIODRIVER="dummy")
        for name in ("QUORIX_CD_IMAGE", "QUORIX_TRACE", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        out = os.path.join(self.tmp, "game.out")
        game = xsession.start(args, env, cwd, out)
        self.addCleanup(xsession.stop, game)
        screen = game_screen.GameScreen(display, folder)
        window = screen.wait_window(game)
        self.assertIsNotNone(window, f"no window named Quorix:\n{self.log(out)}")
        self.assertIsNotNone(screen.wait_page(game, "main"), f"the main menu never showed:\n{self.log(out)}")
        return game, player.Player(display, screen, game, window, other, seed, background), out

    def play_to_a_name_and_quit(self, game, p, out, seconds):
        self.assertTrue(p.run(seconds), f"no game over with a name in time (names {p.names}):\n{self.log(out)}")
        self.assertTrue(p.quit(), f"the game did not end after F12:\n{self.log(out)}")
        self.assertEqual(game.wait(), 0, self.log(out))


@unittest.skipUnless(BUILD, "QUORIX_BUILD_DIR names no build")
class RealReplay(RealGameCase):

    def game_folder(self, name):
        folder = os.path.join(self.tmp, name)
        shutil.copytree(STAGE, folder, symlinks=True, ignore=shutil.ignore_patterns("replays"))
        with open(os.path.join(folder, "data", "local.dat"), "wb") as f:
            f.write(game_screen.score_file(LOW_TABLE))
        return folder

    def record(self, seconds, seed, background=False):
        """Plays the real game; returns its folder, its journal, its final dump and the player."""
        folder = self.game_folder("played")
        dump = os.path.join(self.tmp, "final.json")
        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            game, p, out = self.start_played(display, ["./game"], dict(display.env, QUORIX_FINAL_DUMP=dump), folder,
                                             folder, seed, background)
            started = time.monotonic()
            self.play_to_a_name_and_quit(game, p, out, seconds)
        played_for = time.monotonic() - started
        journals = sorted(os.listdir(os.path.join(folder, "replays")))
        self.assertEqual(len(journals), 1, journals)
        self.assertTrue(os.path.exists(dump), f"no final dump:\n{self.log(out)}")
        size = os.path.getsize(os.path.join(folder, "replays", journals[0]))
        print(f"journal: {size} bytes for {played_for:.0f} s of play ({size * 60 / played_for:.0f} bytes a minute); "
              f"{len(p.names)} names, {p.focus_changes} focus changes, {p.alt_enters} Alt+Enter, "
              f"{p.went_background} times in the background")
        return folder, os.path.join(folder, "replays", journals[0]), dump, p

    def replay_folder(self, name):
        """A fresh game folder for a headless replay. A replay runs no outside program, and the
        pictures the first start converts from JPEG are loaded from the folder: made here as
        that start made them."""
        folder = self.game_folder(name)
        for picture in ("titlenew", "resurs", "thank"):
            jpeg = os.path.join(folder, "data", picture + ".jpg")
            if os.path.exists(jpeg):
                subprocess.run([os.path.join(folder, "data", "conv"), "-bmp", jpeg, jpeg[:-4] + ".bmp"], check=True,
                               cwd=folder, capture_output=True, timeout=60)
        return folder

    def replay_headless(self, journal, name):
        folder = self.replay_folder(name)
        before = game_screen.read(os.path.join(folder, "data", "local.dat"))
        dump = os.path.join(self.tmp, name + ".json")
        done = subprocess.run([os.path.join(STAGE, "game-script"), "--dir", folder, "--replay", journal, "--dump", dump],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout[-2000:] + done.stderr[-2000:])
        after = game_screen.read(os.path.join(folder, "data", "local.dat"))
        return json.loads(game_screen.read(dump)), done.stdout, (after if after != before else None)

    def assertSameState(self, expected, got, what):
        diff = processors.differences(expected, got)
        self.assertEqual(diff, [], f"{what}: {len(diff)} differences\n" + "\n".join(diff[:30]))

    def check_against_replay(self, background):
        folder, journal, dump, p = self.record(PLAY_SECONDS, SEED, background)
        played = json.loads(game_screen.read(dump))
        played_table = game_screen.read(os.path.join(folder, "data", "local.dat"))
        self.assertNotEqual(played_table, game_screen.score_file(LOW_TABLE), "the game saved no name")
        replayed, out, replay_table = self.replay_headless(journal, "replayed")
        self.assertSameState(played, replayed, "the replay's final state")
        # The same end on the other processors' builds (tests/portable), where they are tested.
        for processor, command in processors.runners()[1:]:
            other = processors.replay(command, journal, processors.game_folder(os.path.join(self.tmp, processor),
                                                                               game_screen.score_file(LOW_TABLE)))
            self.assertEqual(other.status, 0, f"{processor}: {other.errors[-2000:]}")
            self.assertSameState(played, other.dump, f"the replay's final state on {processor}")
            self.assertEqual(other.log, out, f"the replay's log on {processor}")
        # The table as the replay's game wrote it, or else as its final state holds it.
        if replay_table is None:
            rows = [(row["name"], row["score"]) for table in replayed["localScores"] for row in table]
            replay_table = game_screen.score_file(rows)
        self.assertEqual(replay_table, played_table, "the replay's local table differs from the game's")
        games = [line for line in out.splitlines() if " game difficulty " in line]
        self.assertTrue(any('name ""' not in line for line in games), f"no game with a name in:\n{out[-2000:]}")
        self.assertGreaterEqual(p.focus_changes + p.alt_enters, 1)
        if background:
            self.assertGreaterEqual(p.went_background, 1)
        # The same journal replayed again gives the same output.
        again, out_again, _ = self.replay_headless(journal, "again")
        self.assertEqual(again, replayed)
        self.assertEqual(out_again, out)

    def test_killed_game_plays_back_to_its_last_block(self):
        """kill -9 in the middle of play: the journal plays back to where it was cut, and says so."""
        folder = self.game_folder("killed")
        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            env = {k: v for k, v in display.env.items() if k != "QUORIX_FINAL_DUMP"}
            game, p, _ = self.start_played(display, ["./game"], env, folder, folder, SEED)
            p.focus()
            p.start_game()
            p.play(8)
            xsession.stop(game)  # SIGKILL to the whole process group
        journals = os.listdir(os.path.join(folder, "replays"))
        self.assertEqual(len(journals), 1, journals)
        journal = os.path.join(folder, "replays", journals[0])
        replay = self.replay_folder("replay-killed")
        done = subprocess.run([os.path.join(STAGE, "game-script"), "--dir", replay, "--replay", journal],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout[-2000:] + done.stderr[-2000:])
        match = re.search(r"the journal ends at frame (\d+), where it was cut short", done.stderr)
        self.assertIsNotNone(match, done.stderr)
        # Eight seconds of play at tens of frames a second; a block holds at most two seconds.
        self.assertGreater(int(match.group(1)), 100, done.stderr)
        print(done.stderr.strip())
        # A cut journal ends at the same frame, in the same state, on the other processors' builds.
        native = processors.replay(processors.runners()[0][1], journal,
                                   processors.game_folder(os.path.join(self.tmp, "killed-native"),
                                                          game_screen.score_file(LOW_TABLE)))
        for processor, command in processors.runners()[1:]:
            other = processors.replay(command, journal, processors.game_folder(
                os.path.join(self.tmp, "killed-" + processor), game_screen.score_file(LOW_TABLE)))
            self.assertEqual(other.status, 0, f"{processor}: {other.errors[-2000:]}")
            self.assertIn(match.group(0), other.errors, processor)
            self.assertSameState(native.dump, other.dump, f"the cut journal's final state on {processor}")

    def test_headless_replay_matches_the_game(self):
        self.check_against_replay(background=False)

    def test_headless_replay_matches_a_game_sent_to_the_background(self):
        self.check_against_replay(background=True)


@unittest.skipUnless(BUILD, "QUORIX_BUILD_DIR names no build")
class InstalledReplay(RealGameCase):
    """The installed game through the wrapper: a run played by `quorix game` is listed by
    `quorix replay` with the name typed, and `quorix replay NAME` shows it on screen to the same
    end at 1x and at 16x."""

    def setUp(self):
        super().setUp()
        self.prefix = os.path.join(self.tmp, "prefix")
        self.home = os.path.join(self.tmp, "home")
        self.userdir = os.path.join(self.home, ".local", "share", "quorix")
        os.makedirs(self.home)
        installed.install(self, BUILD, self.prefix)
        self.wrapper = os.path.join(self.prefix, "bin", "quorix")

    def env(self, base, **extra):
        env = dict(base, HOME=self.home, SDL_AUDIODRIVER="dummy", **extra)
        for name in ("XDG_DATA_HOME", "QUORIX_CD_IMAGE", "QUORIX_TRACE", "SDL_VIDEODRIVER", "QUORIX_FINAL_DUMP"):
            if name not in extra:
                env.pop(name, None)
        return env

    def test_played_listed_and_shown_alike_at_1x_and_16x(self):
        played_dump = os.path.join(self.tmp, "played.json")
        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            # The first start makes the player's folder; a table below zero makes every game count.
            done = subprocess.run([self.wrapper, "replay"], env=self.env(os.environ), capture_output=True, text=True,
                                  timeout=60)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertIn("No replays", done.stdout)
            os.remove(os.path.join(self.userdir, "data", "local.dat"))
            with open(os.path.join(self.userdir, "data", "local.dat"), "wb") as f:
                f.write(game_screen.score_file(LOW_TABLE))

            game, p, out = self.start_played(display, [self.wrapper, "game"],
                                             self.env(display.env, QUORIX_FINAL_DUMP=played_dump), self.tmp,
                                             self.userdir, SEED)
            self.play_to_a_name_and_quit(game, p, out, 15)

            journals = sorted(os.listdir(os.path.join(self.userdir, "replays")))
            self.assertEqual(len(journals), 1, journals)
            done = subprocess.run([self.wrapper, "replay"], env=self.env(os.environ), cwd=self.tmp,
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            listed = [line for line in done.stdout.splitlines() if journals[0] in line]
            self.assertEqual(len(listed), 1, done.stdout)
            played = json.loads(game_screen.read(played_dump))
            # The names the game itself kept say whether the game or its replay lost a key.
            self.assertTrue(any(name[:12] in listed[0] or name[:4] in listed[0] for name in p.names),
                            f"none of {p.names} in {listed[0]!r}; the game's own tables hold "
                            f"{table_names(played)}\n{self.log(out)}")

            # The listing keeps what the replay found beside the journals; showing one writes nothing.
            self.assertIn("verified.cache", os.listdir(os.path.join(self.userdir, "replays")))
            listed_folder = sorted(os.listdir(os.path.join(self.userdir, "replays")))
            for speed in (1, 16):
                dump = os.path.join(self.tmp, f"shown-{speed}x.json")
                shown = self.show(display, journals[0], speed, dump)
                diff = processors.differences(played, shown)
                self.assertEqual(diff, [], f"shown at {speed}x: {len(diff)} differences\n" + "\n".join(diff[:30]))
            # The replay wrote no journal, settings or scores of its own.
            self.assertEqual(sorted(os.listdir(os.path.join(self.userdir, "replays"))), listed_folder)

    def show(self, display, name, speed, dump):
        """`quorix replay NAME` on screen at `speed` until it ends by itself; its final state."""
        out = os.path.join(self.tmp, f"replay-{speed}.out")
        proc = xsession.start([self.wrapper, "replay", name, "--leave-at-end"],
                              self.env(display.env, QUORIX_FINAL_DUMP=dump),
                              self.tmp, out)
        self.addCleanup(xsession.stop, proc)
        def found():
            if proc.poll() is not None:
                return "ended"
            windows = display.xdotool("search", "--name", "^Quorix replay$", check=False).split()
            return windows[0] if windows else None
        window = xsession.wait_for(found, 60, 0.1)
        self.assertNotIn(window, (None, "ended"), f"the replay showed no window:\n{self.log(out)}")
        started = time.monotonic()
        set_speed(display, window, speed)
        try:
            code = proc.wait(300)
        except subprocess.TimeoutExpired:
            self.fail(f"the replay at {speed}x did not end:\n{self.log(out)}")
        self.assertEqual(code, 0, self.log(out))
        print(f"on screen at {speed}x: {time.monotonic() - started:.1f} s")
        return json.loads(game_screen.read(dump))


if __name__ == "__main__":
    unittest.main()
