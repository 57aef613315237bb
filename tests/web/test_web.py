"""The game in a browser, with the real pieces: quorix-scores on SQLite serving the web build,
Debian's headless Chromium showing /watch, and node running the same program without a page.
Every journal here is a real run of the game (game-script on the real core); what the page or node
reaches at its end must be the native replay's final state dump, byte for byte."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import base64
import hashlib
import http.server
import threading
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

BUILD = os.environ.get("QUORIX_BUILD_DIR", "build")
WEB = os.environ.get("QUORIX_WEB_DIR", "build-web/web")
SOURCE = os.environ.get("QUORIX_SOURCE_DIR", ".")
JOURNALS = os.environ.get("QUORIX_TEST_JOURNALS", os.path.join(BUILD, "tests/scores/journals"))
STAGE = os.path.join(BUILD, "stage")


def web_build_missing():
    if not os.path.exists(os.path.join(WEB, "quorix.wasm")):
        return f"no web build in {WEB}: scripts/web-build.sh makes it"
    return None


def native_replay(journal):
    """game-script's replay of the journal in a fresh copy of the game: whether it refused the
    journal, and the final state dump (written either way)."""
    with tempfile.TemporaryDirectory(prefix="quorix-web-native-") as folder:
        game = os.path.join(folder, "game")
        shutil.copytree(STAGE, game, symlinks=True)
        dump = os.path.join(folder, "dump.json")
        run = subprocess.run([os.path.join(game, "game-script"), "--dir", game, "--replay", journal, "--dump", dump],
                             check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        with open(dump) as f:
            return run.returncode == 3, f.read().strip()


def native_dump(journal):
    return native_replay(journal)[1]


def png_rgb(data):
    """The RGB bytes of an 8-bit, non-interlaced RGB or RGBA PNG, and its size."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        tag, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8] == 8 and body[9] in (2, 6) and body[12] == 0, "an unexpected PNG kind"
            kind = body[9]
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    step = 3 if kind == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        method, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if method == 1:
                line[i] = (line[i] + left) & 0xFF
            elif method == 2:
                line[i] = (line[i] + up) & 0xFF
            elif method == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif method == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line) if step == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3))
        previous = line
    return (width, height), b"".join(rows)


def native_pictures(journal, frames):
    """The pictures game-script's replay shows at those frames, as RGB."""
    with tempfile.TemporaryDirectory(prefix="quorix-web-pictures-") as folder:
        game = os.path.join(folder, "game")
        shutil.copytree(STAGE, game, symlinks=True)
        subprocess.run([os.path.join(game, "game-script"), "--dir", game, "--replay", journal, "--pictures", folder,
                        ",".join(map(str, frames))], check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        pictures = {}
        for frame in frames:
            with open(os.path.join(folder, f"frame-{frame}.png"), "rb") as f:
                pictures[frame] = png_rgb(f.read())
        return pictures


def table_rows(score_file):
    """The rows of a stored table file: per difficulty, (name, score) for each of its ten rows
    (each stored byte is the byte minus 0x4D; a row is a 16-byte name and a 32-bit score)."""
    plain = bytes((b + 0x4D) & 0xFF for b in score_file[:1000])
    rows = []
    for d in range(5):
        table = []
        for r in range(10):
            at = (d * 10 + r) * 20
            name = plain[at:at + 16].split(b"\0", 1)[0].decode("latin-1")
            table.append((name, int.from_bytes(plain[at + 16:at + 20], "little", signed=True)))
        rows.append(table)
    return rows


def kept_journals():
    """The real-run journals that take a row of the table (and so are kept by the service)."""
    return [os.path.join(JOURNALS, "played.qrj")]


class Service:
    """quorix-scores on SQLite in a folder of its own, on a free loopback port, with the web build."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quorix-web-service-")
        self.proc = subprocess.Popen(
            [os.path.join(BUILD, "scores", "quorix-scores"), "--listen", "127.0.0.1:0", "--data",
             os.path.join(self.folder, "data"), "--game", STAGE, "--web", WEB, "--verifiers", "2", "--quiet"],
            stderr=subprocess.PIPE, text=True)
        for line in self.proc.stderr:
            found = re.search(r"listening on (http://\S+/)", line)
            if found:
                self.url = found.group(1).rstrip("/")
                break
        else:
            raise RuntimeError("quorix-scores did not start")

    def submit(self, journal):
        with open(journal, "rb") as f:
            request = urllib.request.Request(self.url + "/v1/submissions", data=f.read(), method="POST",
                                             headers={"Content-Type": "application/octet-stream"})
        with urllib.request.urlopen(request, timeout=120) as answer:
            return json.load(answer)

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=30) as answer:
            return answer.read()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)


class WatchPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = web_build_missing() or (None if chromium.find_chromium() else "no chromium on this machine")
        if missing:
            raise unittest.SkipTest(missing)
        cls.service = Service()
        cls.hashes = {}
        for journal in kept_journals():
            answer = cls.service.submit(journal)
            assert answer.get("accepted"), answer
            cls.hashes[journal] = answer["journal"]
        cls.browser = chromium.Browser()
        cls.browser.page("Emulation.setDeviceMetricsOverride", width=1000, height=760, deviceScaleFactor=1,
                         mobile=False)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.service.stop()

    def watch(self, hash_, query):
        self.browser.page("Page.navigate", url=f"{self.service.url}/watch/{hash_}?{query}")
        self.browser.wait_for("document.readyState === 'complete'")
        return self.browser.wait_for("window.quorixResult", timeout=300)

    def test_every_row_links_to_its_game(self):
        page = self.service.get("/").decode()
        for hash_ in self.hashes.values():
            self.assertIn(f'href="/watch/{hash_}"', page)
            self.assertIn(f'href="/v1/journals/{hash_}"', page)

    def test_the_page_ends_where_the_native_replay_ends(self):
        for journal, hash_ in self.hashes.items():
            with self.subTest(journal=os.path.basename(journal)):
                result = self.watch(hash_, "end=1")
                self.assertFalse(result["refused"], result["message"])
                self.assertEqual(result["dump"], native_dump(journal))

    def test_the_pictures_are_the_native_replays(self):
        journal, hash_ = next(iter(self.hashes.items()))
        frames = [2, 100, 500, 900]
        self.watch(hash_, "end=1&pictures=" + ",".join(map(str, frames)))
        shown = self.browser.evaluate("window.quorixPictures")
        for frame, (size, native) in native_pictures(journal, frames).items():
            with self.subTest(frame=frame):
                self.assertIn(str(frame), shown)
                page_size, page = png_rgb(base64.b64decode(shown[str(frame)].split(",", 1)[1]))
                self.assertEqual(page_size, size)
                differing = sum(1 for i in range(0, len(page), 3) if page[i:i + 3] != native[i:i + 3])
                self.assertEqual(differing, 0, f"{differing} pixels differ at frame {frame}")

    def test_a_jump_back_replays_from_the_start_to_that_frame(self):
        hash_ = next(iter(self.hashes.values()))
        self.watch(hash_, "end=1")
        self.browser.evaluate("document.getElementById('position').value = '300';"
                              "document.getElementById('position').dispatchEvent(new Event('change'))")
        state = self.browser.wait_for(
            "(() => { const t = document.getElementById('frame').textContent;"
            " return /^frame 300 \\//.test(t) && t; })()", timeout=120)
        self.assertIn("/ ", state)

    def test_an_unknown_game_is_said_so(self):
        self.browser.page("Page.navigate", url=f"{self.service.url}/watch/{'0' * 64}")
        result = self.browser.wait_for("window.quorixResult", timeout=60)
        self.assertTrue(result["refused"])
        self.assertIn("keeps no game", result["message"])


class JournalFiles:
    """The web build's files and some journals, served by a small server of the test's own as the
    service serves them (/watch/HASH, /web/NAME, /v1/journals/HASH), so that the page can be shown
    journals the service would not keep: the golden set and the real game's runs, which take no
    row or are dated before these rules."""

    TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
             ".ogg": "audio/ogg"}

    def __init__(self, journals):
        self.journals = {}
        for path in journals:
            with open(path, "rb") as f:
                data = f.read()
            self.journals[hashlib.sha256(data).hexdigest()] = data
        files = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                body, kind = None, "application/octet-stream"
                if re.fullmatch(r"/watch/[0-9a-f]{64}", path):
                    body, kind = files.read("watch.html"), "text/html"
                elif path.startswith("/web/") and re.fullmatch(r"(music/)?[A-Za-z0-9._-]+", path[5:]):
                    body = files.read(path[5:])
                    kind = files.TYPES.get(os.path.splitext(path)[1], kind)
                elif path.startswith("/v1/journals/"):
                    body = files.journals.get(path[len("/v1/journals/"):])
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @staticmethod
    def read(name):
        try:
            with open(os.path.join(WEB, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class WatchPageGolden(unittest.TestCase):
    """The golden journals and the real game's run, played in the page to their ends."""

    def test_the_page_ends_where_the_native_replay_ends(self):
        missing = web_build_missing() or (None if chromium.find_chromium() else "no chromium on this machine")
        if missing:
            self.skipTest(missing)
        golden = os.path.join(SOURCE, "tests", "golden")
        journals = sorted(os.path.join(golden, n) for n in os.listdir(golden) if n.endswith(".qrj"))
        files = JournalFiles(journals)
        try:
            with chromium.Browser() as browser:
                for hash_, journal in zip(files.journals, journals):
                    with self.subTest(journal=os.path.basename(journal)):
                        browser.page("Page.navigate", url=f"{files.url}/watch/{hash_}?end=1")
                        browser.wait_for("document.readyState === 'complete'")
                        result = browser.wait_for("window.quorixResult", timeout=300)
                        refused, native = native_replay(journal)
                        self.assertEqual(result["refused"], refused, result["message"])
                        self.assertEqual(result["dump"], native)
        finally:
            files.stop()


class PlayPage(unittest.TestCase):
    """A game played in /play by key events, as a visitor plays it: the bot of the end-to-end tests
    steers the pieces for a while, then lets the well fill; the name is typed. The page sends the
    run's journal; the service proves it by its native replay and puts its row on the tables."""

    KEYS = {"UP": ("ArrowUp", 38), "LEFT": ("ArrowLeft", 37), "RIGHT": ("ArrowRight", 39),
            "DOWN": ("ArrowDown", 40), "SPACE": ("Space", 32), "RETURN": ("Enter", 13)}

    @classmethod
    def setUpClass(cls):
        missing = web_build_missing() or (None if chromium.find_chromium() else "no chromium on this machine")
        if missing:
            raise unittest.SkipTest(missing)
        cls.service = Service()
        cls.browser = chromium.Browser()
        cls.bot = subprocess.Popen([os.environ["QUORIX_WEB_BOT"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True)

    @classmethod
    def tearDownClass(cls):
        cls.bot.stdin.close()
        cls.bot.wait(timeout=10)
        cls.browser.close()
        cls.service.stop()

    def key(self, name, down):
        if len(name) == 1:
            code, vk = "Key" + name, ord(name)
        else:
            code, vk = self.KEYS[name]
        self.browser.page("Input.dispatchKeyEvent", type="keyDown" if down else "keyUp", code=code,
                          windowsVirtualKeyCode=vk)

    def press(self, name):
        self.key(name, True)
        time.sleep(0.04)
        self.key(name, False)
        time.sleep(0.04)

    def dump(self):
        return self.browser.evaluate("window.quorixDump && window.quorixDump()")

    def run_commands(self, commands):
        """game-script commands as key events on the page's real clock (a frame is some 16 ms, so
        every key is held and let go for 40 ms at least)."""
        for line in commands.splitlines():
            words = line.split()
            if words[:2] == ["key", "press"]:
                self.press(words[2])
            elif words[:2] in (["key", "down"], ["key", "up"]):
                self.key(words[2], words[1] == "down")
                time.sleep(0.04)
            elif words[:1] == ["wait"]:
                time.sleep(max(int(words[1]), 40) / 1000 if int(words[1]) else 0)

    def next_move(self, state, only_drop):
        self.bot.stdin.write(("drop\n" if only_drop else "") + json.dumps(state) + "\n")
        self.bot.stdin.flush()
        lines = []
        for line in self.bot.stdout:
            if line.strip() == "end":
                return "".join(lines)
            lines.append(line)
        raise RuntimeError("the bot ended")

    def test_a_game_played_in_the_page_enters_the_tables_proven(self):
        self.browser.page("Page.navigate", url=self.service.url + "/play")
        self.browser.wait_for("window.quorixDump && window.quorixDump() && window.quorixDump().inMenu", timeout=60)
        self.press("RETURN")  # New game
        state = self.browser.wait_for("(() => { const s = window.quorixDump(); return !s.inMenu && s; })()")
        pieces = 0
        deadline = time.monotonic() + 300
        while not state["gameOver"] and time.monotonic() < deadline:
            if state["wellSettled"] and state["pieceFalling"] == 1:
                # Steered until a row has scored (on a slow machine a key may come too late for a
                # piece, so no fixed count of pieces), then dropped as they come, to fill the well.
                self.run_commands(self.next_move(state, only_drop=pieces >= 60 or (pieces >= 12 and state["score"] > 0)))
                pieces += 1
            else:
                time.sleep(0.05)
            state = self.dump()
        self.assertTrue(state["gameOver"], "the game did not end")
        state = self.browser.wait_for("(() => { const s = window.quorixDump(); return s.nameEntryRow >= 0 && s; })()",
                                      timeout=30)
        self.assertGreater(state["score"], 0)
        for letter in "ACE":
            self.press(letter)
        self.press("RETURN")
        sent = self.browser.wait_for("window.quorixPlay.sent.length && window.quorixPlay.sent", timeout=120)
        answer = sent[0]
        self.assertEqual(answer["status"], 200, answer)
        self.assertTrue(answer["body"]["accepted"], answer)
        game = next(g for g in answer["body"]["games"] if g["name"] == "ACE")
        self.assertEqual(game["score"], state["score"])
        # The player's local table is kept in the browser as the game's own 1001-byte file.
        kept = self.browser.evaluate("atob(localStorage.getItem('quorix.local.dat') || '').length")
        self.assertEqual(kept, 1001)
        # The row on the page and in the table file inet fetches.
        # Its row on the tables' page: name, score, date, how long the game lasted, watch.
        row = re.search(r'>ACE</a></td><td class="n">(\d+)</td><td>[-0-9]+</td><td class="n">(\d+:\d\d)</td>',
                        self.service.get("/").decode())
        self.assertIsNotNone(row)
        self.assertEqual(int(row.group(1)), state["score"])
        self.assertIn(("ACE", state["score"]), table_rows(self.service.get("/v1/global.dat"))[state["difficulty"]])
        # The journal the page recorded replays natively to that game.
        with tempfile.TemporaryDirectory() as folder:
            journal = os.path.join(folder, "page.qrj")
            with open(journal, "wb") as f:
                f.write(self.service.get("/v1/journals/" + answer["body"]["journal"]))
            game_folder = os.path.join(folder, "game")
            shutil.copytree(STAGE, game_folder, symlinks=True)
            run = subprocess.run([os.path.join(game_folder, "game-script"), "--dir", game_folder, "--replay", journal],
                                 capture_output=True, text=True, timeout=300)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn(f'score {state["score"]} name "ACE"', run.stdout)


class NodeReplay(unittest.TestCase):
    """The page's program under node, without a page: the same final dumps."""

    def test_node_ends_where_the_native_replay_ends(self):
        missing = web_build_missing() or (None if shutil.which("node") else "no node on this machine")
        if missing:
            self.skipTest(missing)
        runner = os.path.join(SOURCE, "platform", "web", "node_replay.js")
        golden = os.path.join(SOURCE, "tests", "golden")
        journals = kept_journals() + [os.path.join(JOURNALS, "nogame.qrj")] + sorted(
            os.path.join(golden, name) for name in os.listdir(golden) if name.endswith(".qrj"))
        for journal in journals:
            with self.subTest(journal=os.path.basename(journal)), tempfile.TemporaryDirectory() as folder:
                dump = os.path.join(folder, "dump.json")
                run = subprocess.run(["node", runner, WEB, journal, dump], capture_output=True, text=True,
                                     timeout=300)
                refused, native = native_replay(journal)
                # Refused where the native replay refuses (another rules version), and otherwise played.
                self.assertEqual(run.returncode, 3 if refused else 0, run.stderr)
                with open(dump) as f:
                    self.assertEqual(f.read().strip(), native)


if __name__ == "__main__":
    unittest.main()
