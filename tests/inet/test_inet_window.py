"""inet as the launcher starts it: in a game folder, with its window in a real X
display, against an HTTP server on 127.0.0.1. It tells how the update ended, can
be cancelled while it waits, and is closed by its button.

Environment: QUORIX_INET (the program); PYTHONPATH holds xsession."""
import http.server
import os
import subprocess
import tempfile
import threading
import unittest

import xsession

INET = os.environ.get("QUORIX_INET", "inet")
TITLE = "Quorix Internet High Scores"


def table(seed):
    body = bytes((i * 7 + seed) & 0xFF for i in range(1000))
    return body + bytes([sum(body) & 0xFF])


OLD, NEW = table(1), table(2)
BAD = NEW[:-1] + bytes([(NEW[-1] + 1) & 0xFF])


class Handler(http.server.BaseHTTPRequestHandler):
    release = threading.Event()

    def do_GET(self):
        if self.path == "/silent":
            Handler.release.wait(30)
            return
        body = {"/good": NEW, "/bad": BAD}.get(self.path)
        self.send_response(200 if body else 404)
        self.send_header("Content-Length", str(len(body or b"")))
        self.end_headers()
        self.wfile.write(body or b"")

    def log_message(self, *args):
        pass


class InetWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        cls.server.daemon_threads = True
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.display = xsession.Display()

    @classmethod
    def tearDownClass(cls):
        Handler.release.set()
        cls.server.shutdown()
        cls.server.server_close()
        cls.display.close()

    def game_folder(self, path, timeout):
        folder = tempfile.TemporaryDirectory(prefix="quorix-inet-")
        self.addCleanup(folder.cleanup)
        os.makedirs(os.path.join(folder.name, "data"))
        with open(os.path.join(folder.name, "data", "global.dat"), "wb") as f:
            f.write(OLD)
        with open(os.path.join(folder.name, "inet.ini"), "w") as f:
            f.write(f"[inet]\nurl=http://127.0.0.1:{self.server.server_port}{path}\ntimeout={timeout}\n")
        return folder.name

    def start(self, folder, env):
        output = os.path.join(folder, "inet.out")
        proc = xsession.start([INET], env, folder, output)
        self.addCleanup(xsession.stop, proc)
        return proc, output

    @staticmethod
    def said(output):
        with open(output) as f:
            return f.read()

    def wait_said(self, output, text):
        return xsession.wait_for(lambda: text in self.said(output), timeout=20)

    def table_now(self, folder):
        with open(os.path.join(folder, "data", "global.dat"), "rb") as f:
            return f.read()

    def test_update_ends_in_window(self):
        rows = [
            # path, what the window ends with, exit code, table afterwards
            ("/good", "The Internet high scores are up to date.", 0, NEW),
            ("/bad", "check byte does not match", 1, OLD),
        ]
        for path, says, code, after in rows:
            with self.subTest(path):
                folder = self.game_folder(path, 5)
                proc, output = self.start(folder, self.display.env)
                window = self.display.find_window(TITLE, pid=proc.pid)
                self.assertIsNotNone(window, "inet showed no window")
                self.assertTrue(self.wait_said(output, says), self.said(output))
                self.assertIsNone(proc.poll(), "the window stays until it is closed")
                self.display.key(window, "Return")
                self.assertEqual(proc.wait(10), code)
                self.assertEqual(self.table_now(folder), after)
                self.assertEqual(sorted(os.listdir(os.path.join(folder, "data"))), ["global.dat"])

    def test_cancel_while_waiting(self):
        folder = self.game_folder("/silent", 60)
        proc, output = self.start(folder, self.display.env)
        window = self.display.find_window(TITLE, pid=proc.pid)
        self.assertTrue(self.wait_said(output, "Downloading"))
        self.display.key(window, "Return")  # the button reads Cancel while it works
        self.assertTrue(self.wait_said(output, "the update was cancelled"), self.said(output))
        self.display.key(window, "Return")
        self.assertEqual(proc.wait(10), 1)
        self.assertEqual(self.table_now(folder), OLD)

    def test_without_display_it_only_prints(self):
        folder = self.game_folder("/good", 5)
        env = {k: v for k, v in self.display.env.items() if k != "DISPLAY"}
        done = subprocess.run([INET], env=env, cwd=folder, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("up to date", done.stdout)
        self.assertEqual(self.table_now(folder), NEW)


if __name__ == "__main__":
    unittest.main()
