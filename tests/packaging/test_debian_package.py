"""The Debian package, built as a packager would: dpkg-buildpackage -us -uc -b in a
copy of the tree (it writes beside the tree, into its parent folder), lintian
accepting the .deb without errors, and the package's contents, unpacked with
dpkg -x into a temporary folder, started through the wrapper under Xvfb and
played: the menu, Return for a new game, F12 to quit.

Environment: QUORIX_SOURCE_DIR (the tree); PYTHONPATH holds xsession and game_screen."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import game_screen
import xsession

SOURCE = os.environ.get("QUORIX_SOURCE_DIR", "")
TOOLS = ("dpkg-buildpackage", "dh", "lintian", "dpkg")


def skip_build_folders(folder, names):
    """What a packager's tree would not hold: version control and build folders."""
    if os.path.samefile(folder, SOURCE):
        return [n for n in names if n == ".git" or n.startswith("build") or n.startswith("obj-")]
    return [n for n in names if n == "__pycache__"]


@unittest.skipUnless(SOURCE, "QUORIX_SOURCE_DIR names no tree")
class DebianPackage(unittest.TestCase):
    def test_package_builds_passes_lintian_and_plays(self):
        missing = [tool for tool in TOOLS + game_screen.TOOLS if not shutil.which(tool)]
        if missing:
            self.skipTest(" and ".join(missing) + " not installed")
        tmp = tempfile.TemporaryDirectory(prefix="quorix-deb-")
        self.addCleanup(tmp.cleanup)
        tree = os.path.join(tmp.name, "quorix")
        shutil.copytree(SOURCE, tree, symlinks=True, ignore=skip_build_folders)
        log = os.path.join(tmp.name, "build.log")
        env = dict(os.environ, DEB_BUILD_OPTIONS=f"nocheck noautodbgsym parallel={os.cpu_count() or 2}")
        with open(log, "w") as out:
            done = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree, env=env, stdout=out,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=1800)
        self.assertEqual(done.returncode, 0, game_screen.read(log).decode(errors="replace")[-4000:])
        debs = glob.glob(os.path.join(tmp.name, "quorix_*.deb"))
        self.assertEqual(len(debs), 1, os.listdir(tmp.name))

        checked = subprocess.run(["lintian", "--fail-on", "error", debs[0]], capture_output=True, text=True,
                                 timeout=600)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotIn("E: ", checked.stdout)

        root = os.path.join(tmp.name, "root")
        subprocess.run(["dpkg", "-x", debs[0], root], check=True, timeout=120)
        for name in ("usr/games/quorix", "usr/lib/games/quorix/game", "usr/share/man/man6/quorix.6.gz",
                     "usr/share/man/man6/quorix-game.6.gz", "usr/share/metainfo/org.quorix.Quorix.metainfo.xml",
                     "usr/share/applications/quorix.desktop"):
            self.assertTrue(os.path.exists(os.path.join(root, name)), f"the package has no {name}")
        self.play(root, tmp.name)

    def play(self, root, tmp):
        gamedir = os.path.join(root, "usr", "lib", "games", "quorix")
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            display.xdotool("mousemove", "0", "0")
            env = dict(display.env, HOME=home, SDL_AUDIODRIVER="dummy")
            env.pop("XDG_DATA_HOME", None)
            out = os.path.join(tmp, "game.out")
            game = xsession.start([os.path.join(root, "usr", "games", "quorix"), "game"], env, tmp, out)
            self.addCleanup(xsession.stop, game)
            screen = game_screen.GameScreen(display, gamedir)
            window = screen.wait_window(game)
            self.assertIsNotNone(window, game_screen.read(out).decode(errors="replace"))
            self.assertIsNotNone(screen.wait_page(game, "main"),
                                 "the main menu never showed:\n" + game_screen.read(out).decode(errors="replace"))
            screen.key(window, "Return")
            playing = screen.wait_page(game, None, 20)
            self.assertIsNotNone(playing, "Return did not start a game")
            self.assertGreater(game_screen.bright_pixels(playing, game_screen.GAME_INFO), 0, "no game screen")
            screen.quit(self, game, window, out)
        self.assertTrue(os.path.isfile(os.path.join(home, ".local", "share", "quorix", "config.ini")))


if __name__ == "__main__":
    unittest.main()
