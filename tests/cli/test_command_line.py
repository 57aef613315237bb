"""Every program of the game answers --help and --version on standard output with
exit status 0, and an unknown option with its usage on standard error and status 2;
none of them starts its work or touches a file meanwhile. Each runs in an empty
folder with an empty home and no display: a game or inet that started anyway would
say so (no display, no server) and leave files behind.

Environment: QUORIX_BUILD_DIR (the build whose programs are run)."""
import os
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")

# Each program and how it names itself.
PROGRAMS = [
    ("game", os.path.join(STAGE, "game")),
    ("launcher", os.path.join(STAGE, "launcher")),
    ("inet", os.path.join(STAGE, "inet")),
    ("conv", os.path.join(STAGE, "data", "conv")),
    ("PalvexWebEntrance", os.path.join(STAGE, "data", "PalvexWebEntrance")),
    ("game-script", os.path.join(STAGE, "game-script")),
    ("replay-list", os.path.join(STAGE, "replay-list")),
    ("quorix", os.path.join(BUILD, "packaging", "quorix")),
    ("quorix-scores-verify", os.path.join(BUILD, "scores", "quorix-scores-verify")),
]


def files_under(root):
    return sorted(os.path.relpath(os.path.join(base, name), root)
                  for base, dirs, files in os.walk(root) for name in dirs + files)


@unittest.skipUnless(BUILD, "QUORIX_BUILD_DIR names no build")
class CommandLine(unittest.TestCase):
    def run_program(self, path, *args):
        with tempfile.TemporaryDirectory(prefix="quorix-cli-") as tmp:
            work, home = os.path.join(tmp, "work"), os.path.join(tmp, "home")
            os.makedirs(work)
            os.makedirs(home)
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), SDL_AUDIODRIVER="dummy")
            done = subprocess.run([path, *args], cwd=work, env=env, capture_output=True, text=True, timeout=60,
                                  stdin=subprocess.DEVNULL)
            self.assertEqual(files_under(tmp), ["home", "work"], f"{path} {args} touched files")
            return done

    def test_help_version_and_unknown_options(self):
        for name, path in PROGRAMS:
            if not os.path.exists(path):
                continue
            with self.subTest(program=name, ask="--help"):
                done = self.run_program(path, "--help")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(done.stdout.startswith(f"usage: {name}"), done.stdout)
                self.assertIn("--version", done.stdout)
                self.assertEqual(done.stderr, "")
            with self.subTest(program=name, ask="--version"):
                done = self.run_program(path, "--version")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertRegex(done.stdout, rf"^{name} \(Quorix\) \d+\.\d+\n$")
                self.assertEqual(done.stderr, "")
            with self.subTest(program=name, ask="unknown option"):
                done = self.run_program(path, "--no-such-option")
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertIn("--no-such-option", done.stderr)
                self.assertIn(f"usage: {name}", done.stderr)

    def test_game_without_display_says_so_and_fails(self):
        done = self.run_program(PROGRAMS[0][1])
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("no display", done.stderr)

    def test_every_program_was_found(self):
        # replay-list is built only once the journal verifier is, the score service only with its libraries.
        missing = [path for name, path in PROGRAMS
                   if not os.path.exists(path) and name not in ("replay-list", "quorix-scores-verify")]
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
