"""The golden journals are the rules' contract: each replays to the final dump committed beside it,
and the last line of journal/rules_versions.txt holds the hash of those dumps. A change that makes
any of them replay otherwise alters the rules: it is a new rules version (a line "N -" in
journal/rules_versions.txt, a build, and record.py records the set again and writes its hash), so
that journals of the old rules are answered as such instead of being replayed wrongly.

Environment: QUORIX_BUILD_DIR (its stage folder is the game); PYTHONPATH holds tests/portable."""
import glob
import json
import os
import struct
import tempfile
import unittest

import processors
import record

HERE = os.path.dirname(os.path.abspath(__file__))
VERSIONS = os.path.join(HERE, "..", "..", "journal", "rules_versions.txt")
NEW_VERSION = ("a change that alters what the golden journals replay to is a new rules version: add a line "
               "\"N -\" (N one more than the last) to journal/rules_versions.txt, build, and record them again with "
               "tests/golden/record.py, which writes their hash in place of the \"-\"")


def last_version():
    with open(VERSIONS) as f:
        lines = [line.split() for line in f if line[:1].isdigit()]
    return int(lines[-1][0]), lines[-1][1]


class GoldenJournals(unittest.TestCase):

    def setUp(self):
        self.journals = sorted(glob.glob(os.path.join(HERE, "*.qrj")))
        self.assertTrue(self.journals, "no golden journal")

    def test_the_rules_version_names_these_dumps(self):
        version, recorded = last_version()
        self.assertEqual(record.dumps_hash(HERE), recorded,
                         f"the golden dumps are not those of rules version {version}: {NEW_VERSION}")

    def test_every_golden_journal_is_of_this_rules_version(self):
        version, _ = last_version()
        for journal in self.journals:
            with open(journal, "rb") as f:
                head = f.read(16)
            self.assertEqual(head[:4], b"QRXJ", journal)
            self.assertEqual(struct.unpack("<Q", head[8:16])[0], version,
                             f"{os.path.basename(journal)} is of other rules: record the golden set again")

    def test_every_golden_journal_replays_to_its_dump(self):
        native = processors.runners()[0][1]
        with tempfile.TemporaryDirectory(prefix="quorix-golden-") as tmp:
            for journal in self.journals:
                name = os.path.basename(journal)[:-4]
                with self.subTest(journal=name):
                    with open(journal[:-4] + ".json", "rb") as f:
                        expected = json.loads(f.read())
                    done = processors.replay(native, journal, processors.game_folder(os.path.join(tmp, name)))
                    self.assertEqual(done.status, 0, f"{name} no longer replays: {NEW_VERSION}\n{done.errors[-2000:]}")
                    diff = processors.departures(expected, done.dump)
                    self.assertEqual(diff, [], f"{name} replays to another end: {NEW_VERSION} (a change of the dump's "
                                     "form alone, such as a field renamed: record.py --same-rules)\n" +
                                     "\n".join(diff[:30]))


if __name__ == "__main__":
    unittest.main()
