"""Installing into a temporary prefix and playing as a user would: the desktop
entry starts the wrapper, the wrapper gives the player a game folder of their own
(own copies of the files the game writes, links to the rest) and starts the
launcher there; the game keeps the player's scores there; a reinstall of a new
version updates the links and leaves the player's files alone; nothing is ever
written into the installed folder.

The installed game is replaced by a stub that records where it runs and, like
the game at quit, overwrites config.ini and data/local.dat in place.

Environment: QUORIX_BUILD_DIR (the build to install); PYTHONPATH holds xsession and game_screen."""
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

import installed
import xsession
from game_screen import read, write

BUILD = os.environ["QUORIX_BUILD_DIR"]
LAUNCH, CLOSE = (103, 80), (100, 211)

STUB_GAME = """#!/bin/sh
pwd >> "{log}"
if [ -n "${{QUORIX_TEST_PLAY:-}}" ]; then
  cat "$QUORIX_TEST_PLAY/config.ini" > config.ini
  cat "$QUORIX_TEST_PLAY/local.dat" > data/local.dat
fi
"""


def table(seed):
    body = bytes((i * 3 + seed) & 0xFF for i in range(1000))
    return body + bytes([sum(body) & 0xFF])


def desktop_exec(path):
    """The command line of a desktop entry's Exec key."""
    with open(path) as f:
        for line in f:
            if line.startswith("Exec="):
                value = line[len("Exec="):].rstrip("\n").replace("\\\\", "\\")
                return shlex.split(value)
    raise AssertionError(f"{path} has no Exec line")


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="quorix-install-")
        self.addCleanup(self.tmp.cleanup)
        self.prefix = os.path.join(self.tmp.name, "pre fix")
        self.gamedir = os.path.join(self.prefix, "lib", "quorix")
        self.home = os.path.join(self.tmp.name, "home")
        self.userdir = os.path.join(self.home, ".local", "share", "quorix")
        self.log = os.path.join(self.tmp.name, "game.log")
        os.makedirs(self.home)

    def install(self, version, prefix=None):
        if prefix:
            self.prefix, self.gamedir = prefix, os.path.join(prefix, "lib", "quorix")
        installed.install(self, BUILD, self.prefix)
        self.assertTrue(os.path.exists(os.path.join(self.prefix, "bin", "quorix")),
                        "nothing installed bin/quorix: the packaging folder is not part of the build")
        stub = os.path.join(self.gamedir, "game")
        write(stub, STUB_GAME.format(log=self.log).encode())
        os.chmod(stub, 0o755)
        # Until the artwork generator ships them, the first files come from here;
        # each version ships different ones, which must never reach the player.
        for name, data in (("config.ini", bytes([1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0])),
                           ("data/local.dat", table(10 + version)), ("data/global.dat", table(20 + version))):
            path = os.path.join(self.gamedir, name)
            if version > 1 or not os.path.exists(path):
                write(path, data)
        write(os.path.join(self.gamedir, "data", f"only-in-{version}.bmp"), b"BM")
        old = os.path.join(self.gamedir, "data", "only-in-1.bmp")
        if version > 1 and os.path.exists(old):
            os.remove(old)

    def env(self, display=None):
        env = dict(display.env if display else os.environ, HOME=self.home)
        env.pop("XDG_DATA_HOME", None)
        return env

    def entry(self, name):
        return desktop_exec(os.path.join(self.prefix, "share", "applications", name))

    def game_runs(self):
        try:
            with open(self.log) as f:
                return f.read().split("\n")[:-1]
        except FileNotFoundError:
            return []

    def assert_links_to_install(self, names):
        for name in names:
            path = os.path.join(self.userdir, name)
            self.assertTrue(os.path.islink(path), f"{name} should be a link")
            self.assertEqual(os.path.realpath(path), os.path.realpath(os.path.join(self.gamedir, name)))

    def test_player_folder_across_reinstall(self):
        self.install(1)
        contents = installed.tree(self.prefix)
        shipped = {n: read(os.path.join(self.gamedir, n)) for n in ("config.ini", "data/local.dat", "data/global.dat")}
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", "quorix"), os.X_OK))
        for generated, icon in (("game", "quorix"), ("launcher", "quorix-launcher")):
            for size in (16, 32, 48, 256):
                if os.path.exists(os.path.join(BUILD, "resources", f"{generated}-icon-{size}.png")):
                    self.assertTrue(os.path.exists(
                        os.path.join(self.prefix, f"share/icons/hicolor/{size}x{size}/apps/{icon}.png")))

        # The player picks the launcher from the menu, then Launch Quorix, and plays.
        played = os.path.join(self.tmp.name, "played")
        write(os.path.join(played, "config.ini"), bytes([2] + [0] * 15))
        write(os.path.join(played, "local.dat"), table(99))
        with xsession.Display() as display:
            env = dict(self.env(display), QUORIX_TEST_PLAY=played)
            launcher = xsession.start(self.entry("quorix-launcher.desktop"), env, self.tmp.name,
                                      os.path.join(self.tmp.name, "launcher.out"))
            self.addCleanup(xsession.stop, launcher)
            window = display.find_window("Game Launcher v.1.33", pid=launcher.pid)
            self.assertIsNotNone(window, read(os.path.join(self.tmp.name, "launcher.out")).decode())
            self.assertEqual(os.readlink(f"/proc/{launcher.pid}/cwd"), self.userdir)
            display.click(window, *LAUNCH)
            self.assertEqual(launcher.wait(10), 1)
        self.assertTrue(xsession.wait_for(self.game_runs))
        self.assertEqual(self.game_runs(), [self.userdir])

        for name, data in shipped.items():
            path = os.path.join(self.userdir, name)
            self.assertTrue(os.path.isfile(path) and not os.path.islink(path), f"{name} should be the player's own")
        self.assertEqual(read(os.path.join(self.userdir, "config.ini")), read(os.path.join(played, "config.ini")))
        self.assertEqual(read(os.path.join(self.userdir, "data/local.dat")), table(99))
        self.assertEqual(read(os.path.join(self.userdir, "data/global.dat")), shipped["data/global.dat"])
        self.assert_links_to_install(["game", "launcher", "inet", "inet.ini", "MyHomePage.url", "data/only-in-1.bmp"])
        self.assertEqual(installed.tree(self.prefix), contents, "the installed folder was written to")

        # The player set up their own score server; then a new version is installed.
        own_ini = os.path.join(self.userdir, "inet.ini")
        os.remove(own_ini)
        write(own_ini, b"url=https://scores.example.org/global.dat\n")
        self.install(2)
        started = subprocess.run(self.entry("quorix.desktop"), env=self.env(), cwd=self.tmp.name,
                                 capture_output=True, text=True, timeout=30)
        self.assertEqual(started.returncode, 0, started.stderr)
        self.assertEqual(self.game_runs(), [self.userdir, self.userdir])

        self.assertEqual(read(os.path.join(self.userdir, "config.ini")), read(os.path.join(played, "config.ini")))
        self.assertEqual(read(os.path.join(self.userdir, "data/local.dat")), table(99))
        self.assertEqual(read(os.path.join(self.userdir, "data/global.dat")), shipped["data/global.dat"])
        self.assertEqual(read(own_ini), b"url=https://scores.example.org/global.dat\n")
        self.assert_links_to_install(["game", "launcher", "inet", "MyHomePage.url", "data/only-in-2.bmp"])
        self.assertFalse(os.path.lexists(os.path.join(self.userdir, "data/only-in-1.bmp")))

    def test_folder_follows_xdg_data_home(self):
        self.install(1)
        data_home = os.path.join(self.tmp.name, "xdg data")
        env = dict(self.env(), XDG_DATA_HOME=data_home)
        started = subprocess.run([os.path.join(self.prefix, "bin", "quorix")], env=env, capture_output=True,
                                 text=True, timeout=30)
        self.assertEqual(started.returncode, 0, started.stderr)
        self.assertEqual(self.game_runs(), [os.path.join(data_home, "quorix")])
        self.assertFalse(os.path.exists(self.userdir))

    # A new version installed elsewhere (another prefix): the links follow the
    # installation that is started, the player's files stay.
    def test_links_follow_the_started_installation(self):
        self.install(1)
        wrapper = [os.path.join(self.prefix, "bin", "quorix")]
        self.assertEqual(subprocess.run(wrapper, env=self.env(), timeout=30).returncode, 0)
        own = os.path.join(self.userdir, "data/local.dat")
        write(own, table(77))
        self.install(2, prefix=os.path.join(self.tmp.name, "second"))
        wrapper = [os.path.join(self.prefix, "bin", "quorix")]
        self.assertEqual(subprocess.run(wrapper, env=self.env(), timeout=30).returncode, 0)
        self.assert_links_to_install(["game", "launcher", "inet", "inet.ini", "MyHomePage.url", "data/only-in-2.bmp"])
        self.assertEqual(read(own), table(77))

    @unittest.skipUnless(shutil.which("desktop-file-validate"), "desktop-file-utils is not installed")
    def test_desktop_entries_are_valid(self):
        self.install(1)
        entries = os.path.join(self.prefix, "share", "applications")
        for name in ("quorix.desktop", "quorix-launcher.desktop"):
            done = subprocess.run(["desktop-file-validate", os.path.join(entries, name)], capture_output=True,
                                  text=True, timeout=30)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_uninstall_removes_exactly_what_was_installed(self):
        # Something of someone else's beside the install, and a folder that was there before.
        write(os.path.join(self.prefix, "share", "applications", "other.desktop"), b"[Desktop Entry]\n")
        os.makedirs(os.path.join(self.prefix, "share", "man", "man6"))
        before = installed.tree(self.prefix)
        installed.install(self, BUILD, self.prefix)
        after_install = installed.tree(self.prefix)
        for name in ("bin/quorix", "lib/quorix/game", "share/man/man6/quorix.6", "share/man/man6/quorix-game.6",
                     "share/metainfo/org.quorix.Quorix.metainfo.xml", "share/applications/quorix.desktop"):
            self.assertIn(name, after_install)
        done = subprocess.run(["cmake", "--build", BUILD, "--target", "uninstall"], env=installed.cmake_env(),
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        after = installed.tree(self.prefix)
        self.assertEqual(sorted(set(after) - set(before)), [], "left behind")
        self.assertEqual(sorted(set(before) - set(after)), [], "removed what was not installed")
        self.assertEqual(after, before)

    @unittest.skipUnless(shutil.which("appstreamcli") and shutil.which("man"), "appstream or man is not installed")
    def test_metainfo_and_man_pages_are_valid(self):
        self.install(1)
        metainfo = os.path.join(self.prefix, "share", "metainfo", "org.quorix.Quorix.metainfo.xml")
        done = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(metainfo) as f:
            self.assertIn("<launchable type=\"desktop-id\">quorix.desktop</launchable>", f.read())
        for page in ("quorix.6", "quorix-game.6"):
            path = os.path.join(self.prefix, "share", "man", "man6", page)
            done = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True, timeout=60,
                                  env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stderr, "", f"{page} has mistakes")
            self.assertIn("SYNOPSIS", done.stdout)
            # The page is named as its command: man finds it by the name it shows.
            with open(path) as f:
                text = f.read()
            name = text.split(".SH NAME\n", 1)[1].split(" ", 1)[0]
            self.assertEqual(name, page[:-len(".6")], f"{page} is named {name}")

    def test_wrapper_passes_help_and_version_to_its_programs(self):
        self.install(1)
        wrapper = os.path.join(self.prefix, "bin", "quorix")
        for program, answers in (("launcher", "launcher"), ("inet", "inet"), ("replay", "replay-list")):
            for ask in ("--help", "--version"):
                with self.subTest(program=program, ask=ask):
                    done = subprocess.run([wrapper, program, ask], env=self.env(), capture_output=True, text=True,
                                          timeout=30)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(done.stderr, "")
                    self.assertTrue(done.stdout.startswith(f"usage: {answers}" if ask == "--help" else answers),
                                    done.stdout)
        done = subprocess.run([wrapper, "inet", "--no-such-option"], env=self.env(), capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertFalse(os.path.exists(self.userdir), "a question set up the player's folder")

    def test_wrapper_refuses_unknown_program(self):
        self.install(1)
        started = subprocess.run([os.path.join(self.prefix, "bin", "quorix"), "rm"], env=self.env(),
                                 capture_output=True, text=True, timeout=30)
        self.assertEqual(started.returncode, 2)
        self.assertIn("unknown program", started.stderr)
        self.assertFalse(os.path.exists(self.userdir))


if __name__ == "__main__":
    unittest.main()
