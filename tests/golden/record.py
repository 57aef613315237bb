#!/usr/bin/env python3
"""Records the golden journals again, with their final dumps: the rules' contract (see
journal/rules_versions.txt). A change that alters what the golden journals replay to makes a new
rules version:

 1. add a line "N -" to journal/rules_versions.txt (N one more than the last) and build;
 2. tests/golden/record.py BUILD   (a native build with its tests; the real game needs Xvfb)
    records the set under version N and writes the dumps' hash into that line.

    tests/golden/record.py --same-rules BUILD
records the set again under the last version and writes its hash there: only for a change of the
dump's form (a field renamed or added), never of what the game does.

The journals: whole runs of the end-to-end tests' player (game-script), as each test plays them,
and a run of the real game on the SDL backend under Xvfb, played by the real-replay test's random
player for a minute through a game over with a name typed."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# Runs of the end-to-end tests that start game-script once: a game to a bomb, a level and the
# punishment piece, rows three and four at once, pause and the background, the menus by mouse,
# the music keys, the CD, and a long game of random play.
E2E_RUNS = [
    "Play.WholeGameFromTheMenuToNameEntry",
    "Play.ThreeOrFourRowsAtOnceAreCheered",
    "Play.PauseFreezesTheGameAndResumes",
    "Play.InactiveTenSecondsThenCatchUp",
    "Menus.EveryPageByMouse",
    "Menus.MusicKeysStepThroughTheTracks",
    "Music.CdTracksStepAndWrap",
    "Music.DiscThatGoesAwayFallsBackToMidi",
    "Seeds/RandomSequence.NeverCrashes/3",
]
REAL_GAME_SEED = 11


def dumps_hash(folder):
    """The SHA-256 of the golden dumps, as journal/rules_versions.txt records it."""
    text = ""
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".json")):
        with open(os.path.join(folder, name), "rb") as f:
            text += f"{name}\n{hashlib.sha256(f.read()).hexdigest()}\n"
    return hashlib.sha256(text.encode()).hexdigest()


def record_e2e(build, out):
    for test in E2E_RUNS:
        name = test.replace("/", "_")
        journal, dump = os.path.join(out, name + ".qrj"), os.path.join(out, name + ".json")
        env = dict(os.environ, GAME_SCRIPT_RECORD=journal, QUORIX_FINAL_DUMP=dump)
        done = subprocess.run([os.path.join(build, "tests", "e2e", "e2e_tests"), f"--gtest_filter={test}"], env=env,
                              capture_output=True, text=True, timeout=600)
        if done.returncode != 0 or not os.path.exists(journal):
            sys.exit(f"record.py: {test} failed:\n{done.stdout[-3000:]}")


def record_real_game(build, out):
    os.environ["QUORIX_BUILD_DIR"] = build
    os.environ["QUORIX_REPLAY_SEED"] = str(REAL_GAME_SEED)
    for folder in ("tests/real_replay", "tests/real_game", "tests/launcher", "tests/portable"):
        sys.path.insert(0, os.path.join(ROOT, folder))
    import test_real_replay
    case = test_real_replay.RealReplay("test_headless_replay_matches_the_game")
    case.setUp()
    try:
        _, journal, dump, _ = case.record(test_real_replay.PLAY_SECONDS, REAL_GAME_SEED)
        shutil.copy(journal, os.path.join(out, "real-game.qrj"))
        shutil.copy(dump, os.path.join(out, "real-game.json"))
    finally:
        case.doCleanups()


def main():
    same_rules = len(sys.argv) == 3 and sys.argv[1] == "--same-rules"
    if len(sys.argv) != 2 and not same_rules:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[-1])
    with tempfile.TemporaryDirectory(prefix="quorix-golden-") as out:
        record_e2e(build, out)
        record_real_game(build, out)
        for name in os.listdir(HERE):
            if name.endswith((".qrj", ".json")):
                os.remove(os.path.join(HERE, name))
        for name in os.listdir(out):
            shutil.copy(os.path.join(out, name), HERE)
    versions = os.path.join(ROOT, "journal", "rules_versions.txt")
    with open(versions) as f:
        lines = f.read().splitlines(keepends=True)
    last = max(i for i, line in enumerate(lines) if line[:1].isdigit())
    number, recorded = lines[last].split()
    if recorded == "-" or same_rules:
        lines[last] = f"{number} {dumps_hash(HERE)}\n"
        with open(versions, "w") as f:
            f.writelines(lines)
        print(f"The golden set is recorded under rules version {number}, its hash in journal/rules_versions.txt.")
    elif recorded != dumps_hash(HERE):
        print(f"The golden dumps are no longer those of rules version {number}: a new rules version needs a line "
              f"\"{int(number) + 1} -\" in journal/rules_versions.txt, a build and this script again.")
    else:
        print(f"The golden set is recorded again, the same as rules version {number}'s.")


if __name__ == "__main__":
    main()
