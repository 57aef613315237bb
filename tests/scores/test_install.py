"""The score service installed exactly as the README says (cmake --install BUILD --component
scores), into a temporary prefix: the installed server starts from there alone, checks its
verifier on its known game, and takes a real game. The verifier is installed a second time under
the rules version it plays, and one an older release left there (quorix-scores-verify-rules-N) is
found beside it: the server verifies both rules.

Environment: QUORIX_BUILD_DIR (the build to install), QUORIX_TEST_JOURNALS (the recorded journals)."""
import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.request

BUILD = os.environ["QUORIX_BUILD_DIR"]
JOURNALS = os.environ["QUORIX_TEST_JOURNALS"]


class ScoresInstallTest(unittest.TestCase):
    def test_the_installed_server_takes_a_real_game(self):
        with tempfile.TemporaryDirectory(prefix="quorix-scores-install-") as prefix:
            # As a prefix is (/usr/local): the verifier reads the game as the user nobody.
            os.chmod(prefix, 0o755)
            subprocess.run(["cmake", "--install", BUILD, "--component", "scores", "--prefix", prefix],
                           check=True, stdout=subprocess.DEVNULL)
            server = os.path.join(prefix, "bin", "quorix-scores")
            verifier = os.path.join(prefix, "bin", "quorix-scores-verify")
            own = int(subprocess.run([verifier, "--rules-version"], capture_output=True, text=True,
                                     check=True).stdout)
            self.assertTrue(os.access(f"{verifier}-rules-{own}", os.X_OK), os.listdir(os.path.dirname(verifier)))
            older = own - 1 if own > 1 else own + 1
            with open(f"{verifier}-rules-{older}", "w") as f:
                f.write(f"#!/bin/sh\n[ \"$1\" = --rules-version ] && echo {older}\n")
            os.chmod(f"{verifier}-rules-{older}", 0o755)
            log_path = os.path.join(prefix, "log")
            with open(log_path, "w") as log:
                proc = subprocess.Popen([server, "--listen", "127.0.0.1:0", "--data", os.path.join(prefix, "db")],
                                        cwd=prefix, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            try:
                port = None
                for _ in range(300):
                    with open(log_path) as f:
                        found = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", f.read())
                    if found:
                        port = int(found.group(1))
                        break
                    if proc.poll() is not None:
                        break
                    time.sleep(0.1)
                with open(log_path) as f:
                    said = f.read()
                self.assertIsNotNone(port, said)
                low, high = sorted((own, older))
                self.assertIn(f"verifying rules {low} and {high}", said)
                with open(os.path.join(JOURNALS, "played.qrj"), "rb") as f:
                    journal = f.read()
                request = urllib.request.Request(f"http://127.0.0.1:{port}/v1/submissions", data=journal,
                                                 headers={"Content-Type": "application/octet-stream"})
                with urllib.request.urlopen(request, timeout=60) as answer:
                    self.assertEqual(answer.status, 200)
                    body = json.loads(answer.read())
                self.assertEqual([g["status"] for g in body["games"]], ["accepted"], body)
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/v1/global.dat", timeout=30) as table:
                    self.assertEqual(len(table.read()), 1001)
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=60)
            self.assertEqual(proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
