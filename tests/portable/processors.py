"""game-script's replay on every processor the tests know: the native build's, the wasm32 build's
under node and the arm64 build's under qemu-aarch64. Each replays a journal in a fresh game folder
and gives back the final dump, the log and the local table, so callers can hold them equal.

Environment: QUORIX_BUILD_DIR (the native build: its stage folder is the game folder copied for
each replay), QUORIX_WASM32_BUILD and QUORIX_ARM64_BUILD (the builds of scripts/portable-build.sh;
unset: that processor is not tried)."""
import json
import os
import shutil
import subprocess

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")
NODE_PATH = "/usr/share/nodejs"
ARM64_ROOT = "/usr/aarch64-linux-gnu"


def runners():
    """(name, command prefix) of each processor to replay on, native first. Raises with what to do
    when a configured processor cannot run."""
    found = [("x86-64", [os.path.join(STAGE, "game-script")])]
    wasm = os.environ.get("QUORIX_WASM32_BUILD")
    if wasm:
        program = os.path.join(wasm, "stage", "game-script.js")
        if not os.path.exists(program) or not shutil.which("node"):
            raise RuntimeError(f"no {program} or no node: build it with scripts/portable-build.sh wasm32")
        found.append(("wasm32", ["node", program]))
    arm = os.environ.get("QUORIX_ARM64_BUILD")
    if arm:
        program = os.path.join(arm, "stage", "game-script")
        if not os.path.exists(program) or not shutil.which("qemu-aarch64"):
            raise RuntimeError(f"no {program} or no qemu-aarch64: build it with scripts/portable-build.sh arm64")
        found.append(("arm64", ["qemu-aarch64", "-L", ARM64_ROOT, program]))
    return found


def game_folder(path, local_table=None):
    """A fresh copy of the staged game folder at path, its JPEG pictures converted as the game's
    first start converts them (a replay runs no outside program)."""
    shutil.copytree(STAGE, path, symlinks=True, ignore=shutil.ignore_patterns("replays"))
    for picture in ("titlenew", "resurs", "thank"):
        jpeg = os.path.join(path, "data", picture + ".jpg")
        if os.path.exists(jpeg):
            subprocess.run([os.path.join(path, "data", "conv"), "-bmp", jpeg, jpeg[:-4] + ".bmp"], check=True,
                           cwd=path, capture_output=True, timeout=60)
    if local_table is not None:
        with open(os.path.join(path, "data", "local.dat"), "wb") as f:
            f.write(local_table)
    return path


class Replay:
    def __init__(self, status, dump, log, errors, table):
        self.status, self.dump, self.log, self.errors, self.table = status, dump, log, errors, table


def replay(command, journal, folder, timeout=600):
    """Replays journal with command in folder (a game folder made by game_folder)."""
    dump = os.path.join(folder, "final-dump.json")
    env = dict(os.environ, NODE_PATH=os.environ.get("NODE_PATH", NODE_PATH))
    done = subprocess.run(command + ["--dir", folder, "--replay", os.path.abspath(journal), "--dump", dump],
                          capture_output=True, timeout=timeout, env=env)
    parsed = None
    if os.path.exists(dump):
        with open(dump, "rb") as f:
            parsed = json.loads(f.read())
    table_path = os.path.join(folder, "data", "local.dat")
    table = None
    if os.path.exists(table_path):
        with open(table_path, "rb") as f:
            table = f.read()
    return Replay(done.returncode, parsed, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace"),
                  table)


def differences(a, b, prefix=""):
    """The paths at which two parsed dumps differ, with both values (shortened)."""
    if isinstance(a, dict) and isinstance(b, dict):
        out = []
        for key in sorted(set(a) | set(b)):
            out += differences(a.get(key), b.get(key), f"{prefix}.{key}" if prefix else key)
        return out
    if isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        out = []
        for i, (x, y) in enumerate(zip(a, b)):
            out += differences(x, y, f"{prefix}[{i}]")
        return out
    return [] if a == b else [f"{prefix}: {str(a)[:80]} != {str(b)[:80]}"]


def departures(expected, got, prefix=""):
    """Where got departs from expected: values of expected that got lacks or holds otherwise. Keys
    only got has are no departure (a dump may learn new fields without changing the rules)."""
    if isinstance(expected, dict) and isinstance(got, dict):
        out = []
        for key in sorted(expected):
            out += departures(expected[key], got.get(key), f"{prefix}.{key}" if prefix else key)
        return out
    if isinstance(expected, list) and isinstance(got, list) and len(expected) == len(got):
        out = []
        for i, (x, y) in enumerate(zip(expected, got)):
            out += departures(x, y, f"{prefix}[{i}]")
        return out
    return [] if expected == got else [f"{prefix}: {str(expected)[:80]} != {str(got)[:80]}"]
