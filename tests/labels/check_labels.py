#!/usr/bin/env python3
"""Every test of the build carries exactly one of the labels unit, e2e and display, so that
`ctest -L unit` (and the others) select the whole suite between them.

Usage: check_labels.py CTEST BUILD_DIR"""
import json
import subprocess
import sys

LABELS = {"unit", "e2e", "display"}


def main() -> int:
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    wrong = []
    for test in json.loads(listing)["tests"]:
        labels = next((p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"), [])
        if len(LABELS.intersection(labels)) != 1:
            wrong.append(f"{test['name']}: labels {labels or 'none'}")
    for line in wrong:
        print(line)
    if wrong:
        print(f"{len(wrong)} test(s) need exactly one of the labels unit, e2e, display (tests/CMakeLists.txt)")
        return 1
    print("every test has one of the labels unit, e2e, display")
    return 0


if __name__ == "__main__":
    sys.exit(main())
