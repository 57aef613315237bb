#!/usr/bin/env python3
"""Quorix beside two other falling-block games from Debian (ltris, quadrapassel), measured the
same way on one private X display at 1920 x 1080, interleaved over several runs.

For each game and run:
  start -> window      from starting the program to its first top-level window being mapped
                       (Quorix's folder as a later start finds it: the first start's conversion
                       of its JPEG pictures done)
  start -> menu frame  from starting the program to the first sample of the screen that already
                       shows the picture the game settles on before any key (its menu)
  CPU menu / playing / background / music off
                       process CPU time (all threads) over a fixed span, as % of one core
  RSS                  resident memory while playing (median of samples)
  main thread          for Quorix also the main thread's CPU while playing, in ms per frame at
                       the display's 60 Hz

Each game is driven with its own keys; sound goes to SDL's disk driver (into /dev/null, at
real-time speed). The table gives medians with the range in brackets. Run by hand:

  bench/side_by_side.py [--game build/stage] [--runs 5] [--span 8] [--compare OTHER/stage]

Needs root or sudo for apt-get the first time (ltris, quadrapassel, xvfb, xdotool)."""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1920, 1080
PEER_PACKAGES = ["ltris", "quadrapassel"]
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool"}
CLK_TCK = os.sysconf("SC_CLK_TCK")


# ---- packages ------------------------------------------------------------------------------

def ensure_packages():
    missing = [p for p in PEER_PACKAGES if not installed(p)]
    missing += [pkg for tool, pkg in TOOLS.items() if not shutil.which(tool) and not installed(pkg)]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print("Installing: " + " ".join(missing), file=sys.stderr)
    subprocess.run(sudo + ["apt-get", "update", "-q"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-q", "--no-install-recommends"] + missing, check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), stdout=subprocess.DEVNULL)


def installed(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in done.stdout


# ---- X11 through libX11 --------------------------------------------------------------------

class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
ZPIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
IS_VIEWABLE = 2


class X:
    """The few Xlib calls the measure needs, on its own connection."""

    def __init__(self, display_name):
        lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        lib.XGetImage.restype = ctypes.POINTER(XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        lib.XSetErrorHandler(self.handler)
        self.lib = lib
        self.dpy = lib.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display_name)
        self.root = lib.XDefaultRootWindow(self.dpy)
        lib.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        lib.XSync(self.dpy, 0)

    def drain(self):
        event = XEvent()
        while self.lib.XPending(self.dpy):
            self.lib.XNextEvent(self.dpy, ctypes.byref(event))

    def mapped_window(self, min_side=200):
        """A top-level window mapped since the last drain, of at least min_side on each side."""
        event = XEvent()
        while self.lib.XPending(self.dpy):
            self.lib.XNextEvent(self.dpy, ctypes.byref(event))
            if event.type == MAP_NOTIFY:
                geometry = self.geometry(event.xmap.window)
                if geometry and geometry[2] >= min_side and geometry[3] >= min_side:
                    return event.xmap.window, geometry
        return None

    def geometry(self, window):
        attrs = XWindowAttributes()
        if not self.lib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)):
            return None
        return attrs.x, attrs.y, attrs.width, attrs.height

    def rows(self, box, count=24, step=6):
        """Every step-th pixel of count rows spread over box (x, y, w, h) of the screen, as bytes."""
        x, y, w, h = clip(box)
        out = []
        for i in range(count):
            row_y = y + (2 * i + 1) * h // (2 * count)
            image = self.lib.XGetImage(self.dpy, self.root, x, row_y, w, 1, ALL_PLANES, ZPIXMAP)
            if not image:
                out.append(b"")
                continue
            raw = ctypes.string_at(image.contents.data, w * 4)
            self.lib.XFree(image.contents.data)
            self.lib.XFree(image)
            out.append(raw[:: 4 * step] + raw[1:: 4 * step] + raw[2:: 4 * step])
        return out

    def focus(self, window):
        self.lib.XSetInputFocus(self.dpy, window, 1, 0)  # RevertToPointerRoot, CurrentTime
        self.lib.XSync(self.dpy, 0)


def clip(box):
    x, y, w, h = box
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(WIDTH, x + w), min(HEIGHT, y + h)
    return x0, y0, max(1, x1 - x0), max(1, y1 - y0)


def similarity(a, b):
    same = total = 0
    for ra, rb in zip(a, b):
        n = min(len(ra), len(rb))
        total += n
        same += sum(1 for i in range(n) if abs(ra[i] - rb[i]) <= 8)
    return same / total if total else 0.0


# ---- processes -----------------------------------------------------------------------------

def cpu_seconds(pid, tid=None):
    path = f"/proc/{pid}/task/{tid}/stat" if tid else f"/proc/{pid}/stat"
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Xvfb:
    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                                      "-nolisten", "tcp", "-br", "-noreset"], pass_fds=[write_fd],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.name = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


# ---- the games -----------------------------------------------------------------------------

class Game:
    """How to start one game and drive it with its own keys."""
    name = ""
    music = False  # has music that can be stopped from the menu

    def __init__(self, display, work):
        self.display, self.work = display, work

    def env(self):
        env = dict(os.environ, DISPLAY=self.display, HOME=self.home, SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE="/dev/null", XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local/share"), GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def prepare(self):
        self.home = tempfile.mkdtemp(prefix=self.name.split()[0] + "-", dir=self.work)

    def command(self):
        raise NotImplementedError

    def cwd(self):
        return self.home

    def key(self, *names):
        for name in names:
            xdotool(self.display, "key", "--delay", "60", name)
            time.sleep(0.12)

    def start_game(self, box):
        raise NotImplementedError

    def play_step(self, i):
        self.key(["Left", "Right", "Up", "Left", "Right"][i % 5])

    def to_menu(self):
        pass

    def stop_music(self):
        pass


class Quorix(Game):
    name = "quorix"
    music = True

    def __init__(self, display, work, stage, name="quorix"):
        super().__init__(display, work)
        self.stage = stage
        self.name = name

    def prepare(self):
        # The folder as a start after the first finds it: the full-screen pictures the first
        # start converts from JPEG are there already.
        super().prepare()
        self.folder = os.path.join(self.home, "game")
        shutil.copytree(self.stage, self.folder, symlinks=True)
        for picture in ("titlenew", "resurs", "thank"):
            bmp = os.path.join("data", picture + ".bmp")
            if not os.path.exists(os.path.join(self.folder, bmp)):
                subprocess.run(["data/conv", "-bmp", os.path.join("data", picture + ".jpg"), bmp], cwd=self.folder,
                               check=True, stdout=subprocess.DEVNULL)

    def command(self):
        return ["./game"]

    def cwd(self):
        return self.folder

    def start_game(self, box):
        # The pointer resting over the picture has taken the highlight off the menu: from nothing
        # highlighted, Down, Down, Up brings it back to New game, which Return starts.
        self.key("Down", "Down", "Up", "Return")

    def to_menu(self):
        pass  # a game that lost the focus is paused in its menu when it gets it back

    def stop_music(self):
        # The music panel's stop button at (685, 530), 26 x 26, on the 800 x 600 picture scaled
        # to 1440 x 1080 in the middle of the screen.
        scale = HEIGHT / 600
        x = int((WIDTH - 800 * scale) / 2 + 695 * scale)
        y = int(545 * scale)
        xdotool(self.display, "mousemove", str(x), str(y))
        time.sleep(0.2)
        xdotool(self.display, "click", "1")
        time.sleep(0.2)


class LTris(Game):
    name = "ltris"

    def command(self):
        return ["/usr/games/ltris"]

    def start_game(self, box):
        # New Game, then its page: the game type from Demo to Classic, up to Start Game.
        self.key("Down", "Return", "Down", "Down", "Down", "Down", "Down", "Return", "Up", "Up", "Up", "Up", "Return")

    def to_menu(self):
        self.key("Escape")


class Quadrapassel(Game):
    name = "quadrapassel"

    def command(self):
        return ["/usr/games/quadrapassel"]

    def start_game(self, box):
        # The play button at the bottom right of the window (its new-game key crashes it without
        # a sound service); the pointer then leaves it, so no tooltip stays up.
        xdotool(self.display, "mousemove", str(box[0] + 492), str(box[1] + 535), "click", "1")
        time.sleep(0.3)
        xdotool(self.display, "mousemove", str(box[0] + 200), str(box[1] + 300))

    def to_menu(self):
        self.key("p")


def xdotool(display, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=10)


# ---- one run of one game -------------------------------------------------------------------

def measure(game, x, span, settle, shots=None):
    game.prepare()
    x.drain()
    started = time.monotonic()
    proc = subprocess.Popen(game.command(), cwd=game.cwd(), env=game.env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    result = {}
    try:
        found = None
        while found is None and time.monotonic() - started < 30 and proc.poll() is None:
            found = x.mapped_window()
            if found is None:
                time.sleep(0.001)
        if found is None:
            raise RuntimeError(f"{game.name}: no window")
        result["window"] = time.monotonic() - started
        window, box = found
        samples = []
        while time.monotonic() - started < settle:
            samples.append((time.monotonic() - started, x.rows(box)))
            time.sleep(0.003)
        box = x.geometry(window) or box
        final = x.rows(box)
        first = None
        for when, rows in reversed(samples):
            if similarity(rows, final) < 0.97:
                break
            first = when
        result["menu_frame"] = first if first is not None else float("nan")
        if shots:
            screenshot(game, "menu", shots)

        x.focus(window)
        xdotool(game.display, "mousemove", str(box[0] + box[2] // 2), str(box[1] + 5))
        time.sleep(0.5)
        result["menu"] = cpu_share(proc.pid, span)

        game.start_game(box)
        time.sleep(1.0)
        if shots:
            screenshot(game, "play", shots)
        cpu0, main0, t0 = cpu_seconds(proc.pid), cpu_seconds(proc.pid, proc.pid), time.monotonic()
        rss = []
        i = 0
        while time.monotonic() - t0 < span:
            game.play_step(i)
            i += 1
            rss.append(rss_mb(proc.pid))
            time.sleep(0.4)
        elapsed = time.monotonic() - t0
        result["play"] = 100 * (cpu_seconds(proc.pid) - cpu0) / elapsed
        result["main_ms"] = 1000 * (cpu_seconds(proc.pid, proc.pid) - main0) / (elapsed * 60)
        result["rss"] = statistics.median(rss)

        x.focus(x.root)
        time.sleep(0.5)
        result["background"] = cpu_share(proc.pid, span)
        x.focus(window)
        time.sleep(0.5)

        if game.music:
            game.to_menu()
            game.stop_music()
            time.sleep(0.5)
            if shots:
                screenshot(game, "music-off", shots)
            result["music_off"] = cpu_share(proc.pid, span)
    finally:
        try:
            os.killpg(proc.pid, 9)
        except ProcessLookupError:
            pass
        proc.wait()
        shutil.rmtree(game.home, ignore_errors=True)
    return result


def cpu_share(pid, span):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(span)
    return 100 * (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def screenshot(game, what, folder):
    path = os.path.join(folder, f"{game.name}-{what}.png")
    subprocess.run(["import", "-window", "root", path], env=dict(os.environ, DISPLAY=game.display),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


# ---- the table -----------------------------------------------------------------------------

ROWS = [("start → window", "window", "s", 2), ("start → first menu frame", "menu_frame", "s", 2),
        ("RSS in play", "rss", "MB", 0), ("CPU in the menu", "menu", "%", 1), ("CPU playing", "play", "%", 1),
        ("CPU in the background", "background", "%", 1), ("CPU in the menu, music off", "music_off", "%", 1),
        ("main thread playing, ms/frame", "main_ms", "ms", 2)]


# Quorix's goals beside ltris: (label, key, unit, digits, absolute limit, ltris key, ratio limit).
# A ratio compares Quorix's median with ltris's median of the same run (CPU against ltris playing).
GOALS = [("RSS playing", "rss", "MB", 0, 30.0, "rss", 1.5),
         ("CPU in the menu, music on", "menu", "%", 1, 1.2, "play", 0.10),
         ("CPU playing", "play", "%", 1, 2.5, "play", 0.20),
         ("CPU in the menu, music off", "music_off", "%", 1, 0.6, None, None),
         ("CPU in the background", "background", "%", 1, 0.5, None, None),
         ("start → first menu frame", "menu_frame", "s", 2, 0.15, None, None)]


def median_of(results, key):
    values = [r[key] for r in results if key in r and r[key] == r[key]]
    return statistics.median(values) if values else float("nan")


def print_goals(quorix, ltris):
    """The goals table: Quorix's median, the ratio to ltris where a goal has one, and whether
    both limits are met on this machine."""
    print("\n| goal | Quorix | ltris | ratio | limit | met |")
    print("|---|---|---|---|---|---|")
    for label, key, unit, digits, limit, peer_key, ratio_limit in GOALS:
        ours = median_of(quorix, key)
        met = ours <= limit
        peer = ratio = "–"
        if peer_key and ltris:
            theirs = median_of(ltris, peer_key)
            if theirs == theirs and theirs > 0:
                peer = f"{theirs:.{digits}f} {unit}" + (" playing" if peer_key != key else "")
                ratio = f"{ours / theirs:.2f}×"
                met = met and ours / theirs <= ratio_limit
        bound = f"≤ {limit:g} {unit}" + (f", ≤ {ratio_limit:g}×" if ratio_limit else "")
        print(f"| {label} | {ours:.{digits}f} {unit} | {peer} | {ratio} | {bound} | {'yes' if met else 'no'} |")


def cell(values, unit, digits):
    values = [v for v in values if v == v]
    if not values:
        return "–"
    med = statistics.median(values)
    return f"{med:.{digits}f} {unit} ({min(values):.{digits}f}–{max(values):.{digits}f})"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--game", default=os.path.join(here, "..", "build", "stage"),
                        help="the staged Quorix folder (default: build/stage)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--span", type=float, default=8.0, help="seconds of each CPU measure")
    parser.add_argument("--settle", type=float, default=4.0, help="seconds after start the menu is taken at")
    parser.add_argument("--only", help="comma-separated games to run (quorix, ltris, quadrapassel)")
    parser.add_argument("--compare", metavar="STAGE",
                        help="another staged Quorix folder (an older build, say), run as a fourth game")
    parser.add_argument("--shots", help="a folder for screenshots of each step (first run only)")
    args = parser.parse_args()
    stage = os.path.abspath(args.game)
    if not os.path.exists(os.path.join(stage, "game")):
        sys.exit(f"no game in {stage}: build first (cmake --build build)")
    ensure_packages()
    work = tempfile.mkdtemp(prefix="quorix-side-by-side-")
    xvfb = Xvfb()
    try:
        x = X(xvfb.name)
        games = [Quorix(xvfb.name, work, stage), LTris(xvfb.name, work), Quadrapassel(xvfb.name, work)]
        if args.only:
            games = [g for g in games if g.name in args.only.split(",")]
        if args.compare:
            games.insert(1, Quorix(xvfb.name, work, os.path.abspath(args.compare), "quorix (compared)"))
        results = {g.name: [] for g in games}
        load = []
        for run in range(args.runs):
            order = games[run % len(games):] + games[:run % len(games)]
            for game in order:
                load.append(os.getloadavg()[0])
                r = measure(game, x, args.span, args.settle, args.shots if run == 0 else None)
                results[game.name].append(r)
                print(f"run {run + 1} {game.name}: " + ", ".join(f"{k} {v:.3f}" for k, v in r.items()),
                      file=sys.stderr)
        names = [g.name for g in games]
        print(f"\n{args.runs} runs interleaved, {WIDTH}x{HEIGHT} Xvfb, spans of {args.span:g} s; "
              f"load average {min(load):.1f}–{max(load):.1f} on {os.cpu_count()} CPUs; median (range)\n")
        print("| | " + " | ".join(names) + " |")
        print("|---|" + "---|" * len(names))
        for label, key, unit, digits in ROWS:
            cells = [cell([r.get(key, float("nan")) for r in results[n]], unit, digits)
                     if any(key in r for r in results[n]) else "–" for n in names]
            if key == "main_ms":
                cells = [c if n.startswith("quorix") else "–" for c, n in zip(cells, names)]
            print(f"| {label} | " + " | ".join(cells) + " |")
        if "quorix" in results:
            print_goals(results["quorix"], results.get("ltris"))
    finally:
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
