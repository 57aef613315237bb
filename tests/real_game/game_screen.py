"""Watching the real game on a private X display (xsession.Display): screenshots as
RGB pixels, the game's window, and which menu page it shows, told by the page's
title picture where the menu draws it. The screen is the game's own 800 x 600, so
its picture covers it one to one.

Also the stored form of the high-score files, for fixtures and checks."""
import os
import shutil
import subprocess
import tempfile
import time

import xsession

WIDTH, HEIGHT = 800, 600
TOOLS = ("Xvfb", "xdotool", "import", "convert")

# Each page's title picture and where the menu puts it.
PAGE_TITLES = {"main": ("Menu.bmp", 366, 106), "options": ("OptionsMenu.bmp", 346, 91),
               "highscores": ("HiscoreMenu.bmp", 331, 97)}

# Where the info panel writes "FPS: <rate>" while the frame rate is shown.
FPS_LINE = (628, 388, 740, 408)
# The info panel's "Game info:" heading, on every screen of the game but the farewell.
GAME_INFO = (648, 313, 760, 333)

# The main menu's New game item: its picture (normal above, highlighted below, white
# see-through), its height and its place.
NEW_GAME = ("Newgame.bmp", 54, 365, 210)
WHITE = (255, 255, 255)

# What the game needs in its folder to reach the menu.
NEEDED = ["game", "data/PalvexWebEntrance", "data/Blocks.bmp", "data/loading.bmp", "data/Newgame.bmp",
          "data/menu1.wav", "data/BoxHit.wav", "data/music0.mid"] + ["data/" + t[0] for t in PAGE_TITLES.values()]


def missing_tools():
    return [tool for tool in TOOLS if not shutil.which(tool)]


def missing_from(folder):
    """The first file the game folder lacks to reach the menu, or None."""
    for name in NEEDED:
        if not os.path.exists(os.path.join(folder, name)):
            return name
    for picture in ("titlenew", "resurs", "thank"):
        if not any(os.path.exists(os.path.join(folder, "data", picture + ext)) for ext in (".bmp", ".jpg")):
            return f"data/{picture} picture"
    return None


def copy_of_stage(test, stage, prefix):
    """A copy of the staged game folder in a temporary folder of the test's (the game folder
    is its "game"), or the test skipped when the folder or the X tools are missing. Returns
    the temporary folder."""
    missing = missing_from(stage)
    if missing:
        test.skipTest(f"the staged game folder has no {missing}")
    missing = missing_tools()
    if missing:
        test.skipTest(" and ".join(missing) + " not installed")
    tmp = tempfile.TemporaryDirectory(prefix=prefix)
    test.addCleanup(tmp.cleanup)
    shutil.copytree(stage, os.path.join(tmp.name, "game"), symlinks=True)
    return tmp.name


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]


def parse_ppm(data):
    """A binary PPM (P6, maxval 255) as ImageMagick writes it."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[pos + 1:pos + 1 + width * height * 3]
    if len(rgb) != width * height * 3:
        raise ValueError("short PPM")
    return Picture(width, height, rgb)


def load_picture(path):
    done = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=30, check=True)
    return parse_ppm(done.stdout)


def crop(picture, top, height):
    """Rows [top, top + height) of picture: one of the states of a button or menu item."""
    row = picture.width * 3
    return Picture(picture.width, height, picture.rgb[top * row:(top + height) * row])


def shows(shot, picture, x, y, key=None, tolerance=12):
    """The share of picture's pixels that stand at (x, y) in shot; pixels of the colour key
    (also once in 16-bit colour) are see-through and left out. The game draws in 16-bit
    colour, so each channel may be a few steps off."""
    matched = total = 0
    for py in range(0, picture.height, 2):
        for px in range(0, picture.width, 2):
            a = picture.at(px, py)
            if key and all(abs(a[c] - key[c]) < 8 for c in range(3)):
                continue
            total += 1
            b = shot.at(x + px, y + py)
            matched += all(abs(a[c] - b[c]) <= tolerance for c in range(3))
    return matched / total if total else 0.0


def bright_pixels(shot, box, level=150):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right) if max(shot.at(x, y)) >= level)


class GameScreen:
    """The game on the display: its window, what it shows."""

    def __init__(self, display, folder):
        self.display = display
        self.folder = folder
        self.items = {}
        self.titles = {page: (load_picture(os.path.join(folder, "data", name)), x, y)
                       for page, (name, x, y) in PAGE_TITLES.items()}

    def shot(self):
        done = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.display.env,
                              capture_output=True, timeout=30)
        if done.returncode != 0:
            return None
        shot = parse_ppm(done.stdout)
        return shot if (shot.width, shot.height) == (WIDTH, HEIGHT) else None

    def page(self, shot):
        """The menu page on the screen, or None (the game is played, loading, or gone)."""
        for page, (picture, x, y) in self.titles.items():
            if shows(shot, picture, x, y) >= 0.9:
                return page
        return None

    def highlighted(self, item):
        """Whether the menu item (name, height, x, y) shows highlighted."""
        name, height, x, y = item
        if name not in self.items:
            self.items[name] = load_picture(os.path.join(self.folder, "data", name))
        picture = self.items[name]
        shot = self.shot()
        return shot is not None and shows(shot, crop(picture, height, height), x, y, WHITE) >= 0.9

    def wait_window(self, proc, timeout=60):
        def found():
            if proc.poll() is not None:
                return "ended"
            out = self.display.xdotool("search", "--name", "^Quorix$", check=False).split()
            return out[0] if out else None
        window = xsession.wait_for(found, timeout, 0.1)
        return None if window == "ended" else window

    def wait_page(self, proc, page, timeout=60):
        """The first screenshot that shows page (None: the menu shows no page), or None when the
        time is up or the game has ended."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and proc.poll() is None:
            shot = self.shot()
            if shot and self.page(shot) == page:
                return shot
            time.sleep(0.1)
        return None

    def key(self, window, *names):
        """Each key in turn, each once the game has had a moment for the one before."""
        for name in names:
            self.display.key(window, name)
            time.sleep(0.15)

    def quit(self, test, proc, window, out):
        """F12: the farewell picture, then the game ends by itself with 0, or the test fails with
        what the game wrote to out."""
        self.key(window, "F12")
        code = xsession.exit_code(proc, 30)
        if code is None:
            test.fail("the game did not end after F12")
        test.assertEqual(code, 0, said(out))


def read(path):
    """The bytes of a file."""
    with open(path, "rb") as f:
        return f.read()


def said(path):
    """What a program has written to its output file so far, as text."""
    return read(path).decode(errors="replace")


def write(path, data):
    """Writes bytes to a file, making its folder first."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# High-score files: 1000 table bytes, each stored as the byte minus 0x4D, then the low
# 8 bits of the sum of those stored bytes.
def score_file(rows):
    """The file of five tables of ten (name, score) rows each; rows: 50 pairs."""
    plain = bytearray()
    for name, score in rows:
        plain += name.encode("latin-1").ljust(16, b"\0")[:16] + (score & 0xFFFFFFFF).to_bytes(4, "little")
    assert len(plain) == 1000
    stored = bytes((b - 0x4D) & 0xFF for b in plain)
    return stored + bytes([sum(stored) & 0xFF])


def score_tables(data):
    """The five tables of a score file as lists of ten (name, score) rows."""
    plain = bytes((b + 0x4D) & 0xFF for b in data[:1000])
    rows = []
    for i in range(50):
        entry = plain[20 * i:20 * i + 20]
        rows.append((entry[:16].split(b"\0")[0].decode("latin-1"), int.from_bytes(entry[16:], "little", signed=True)))
    return [rows[10 * d:10 * d + 10] for d in range(5)]


def score_file_problem(data):
    """Why data is no valid high-score file, or None."""
    if len(data) != 1001:
        return f"{len(data)} bytes, not 1001"
    if sum(data[:1000]) & 0xFF != data[1000]:
        return f"check byte {data[1000]:#04x}, the tables sum to {sum(data[:1000]) & 0xFF:#04x}"
    return None
