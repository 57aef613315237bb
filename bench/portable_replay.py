#!/usr/bin/env python3
"""The replay on other processors beside the native one: a ten-minute journal replayed at top
speed by game-script --quiet natively (as the verifier replays) and as wasm32 under node, runs
interleaved on one machine, each run's CPU time (user + system, the whole process) taken from the
kernel. Prints the medians, their ratio, node's own start-up (node -e '') for scale, and the
machine's load; and the same for a journal of the game's start alone (a run that ends no game),
whose difference from the ten minutes is the cost of the play itself. The arm64 build under qemu-aarch64 is timed too when given (emulation: a figure of
the emulator, not of an Arm machine).

    bench/portable_replay.py [--build build] [--wasm build-wasm32] [--arm64 build-arm64]
                             [--journal FILE] [--runs 7]

Without --journal, the ten minutes of play are recorded by the score tests' record_journals
--long (the build's tests/scores/record_journals)."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "portable"))


def cpu_of(command, cwd=None):
    """The CPU seconds (user + system) of one run of command, and its exit status."""
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(command, stdout=null, stderr=null, cwd=cwd,
                                env=dict(os.environ, NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs")))
        _, status, usage = os.wait4(proc.pid, 0)
    return usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--wasm", default=os.path.join(ROOT, "build-wasm32"))
    parser.add_argument("--arm64", default=None)
    parser.add_argument("--journal", default=None)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    os.environ["QUORIX_BUILD_DIR"] = os.path.abspath(args.build)
    import processors  # reads QUORIX_BUILD_DIR

    with tempfile.TemporaryDirectory(prefix="quorix-portable-bench-") as tmp:
        journal = args.journal
        subprocess.run([os.path.join(args.build, "tests", "scores", "record_journals"), tmp, "--long"], check=True,
                       capture_output=True)
        if not journal:
            journal = os.path.join(tmp, "long.qrj")
        journal = os.path.abspath(journal)
        start_only = os.path.join(tmp, "nogame.qrj")
        programs = [("x86-64", [os.path.join(processors.STAGE, "game-script")]),
                    ("wasm32 (node)", ["node", os.path.join(args.wasm, "stage", "game-script.js")])]
        if args.arm64:
            programs.append(("arm64 (qemu)", ["qemu-aarch64", "-L", processors.ARM64_ROOT,
                                              os.path.join(args.arm64, "stage", "game-script")]))
        folders = {name: processors.game_folder(os.path.join(tmp, f"game-{i}")) for i, (name, _) in enumerate(programs)}
        times = {name: [] for name, _ in programs}
        starts = {name: [] for name, _ in programs}
        node_start = []
        for _ in range(args.runs):
            for name, command in programs:
                for path, into in ((journal, times), (start_only, starts)):
                    dump = os.path.join(tmp, "dump.json")
                    seconds, status = cpu_of(command + ["--dir", folders[name], "--quiet", "--replay", path, "--dump",
                                                        dump])
                    if status != 0:
                        sys.exit(f"{name}: the replay of {path} ended with status {status}")
                    into[name].append(seconds)
            node_start.append(cpu_of(["node", "-e", ""])[0])
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])

    native = statistics.median(times["x86-64"])
    native_play = native - statistics.median(starts["x86-64"])
    print(f"journal: {os.path.basename(journal)}, {args.runs} runs each, interleaved; load average {load} "
          f"on {os.cpu_count()} processors")
    print(f"{'replay':16} {'CPU median':>11} {'min':>8} {'max':>8} {'ratio':>7} {'start alone':>12} "
          f"{'the play':>9} {'ratio':>7}")
    for name, _ in programs:
        t = times[name]
        start = statistics.median(starts[name])
        play = statistics.median(t) - start
        print(f"{name:16} {statistics.median(t) * 1000:9.0f} ms {min(t) * 1000:5.0f} ms {max(t) * 1000:5.0f} ms "
              f"{statistics.median(t) / native:6.1f}x {start * 1000:9.0f} ms {play * 1000:6.0f} ms "
              f"{play / native_play:6.1f}x")
    label = "node -e ''"
    print(f"{label:16} {statistics.median(node_start) * 1000:9.0f} ms  (node's own start, in the wasm32 figure)")
    wasm = statistics.median(times["wasm32 (node)"]) / native
    print(f"goal, wasm32 under node at most 3x the native replay's CPU (whole process): "
          f"{'met' if wasm <= 3 else 'not met'} at {wasm:.2f}x")


if __name__ == "__main__":
    main()
