#!/usr/bin/env python3
"""Checks every #include of the tree against the layers of docs/architecture.md.

The layer order and the upward includes the game needs are read from that page (its "Layers"
and "Upward includes" tables), so the page and the check cannot drift apart. Refused:

- a core folder (shell, rules, render, audio, persist) including anything but its own layers,
  the seam (platform/*.h, xon/xon.h) and the C++ standard library: no backend, no
  platform/common, no tool, no system or third-party header;
- a seam header including anything but other seam headers and the standard library;
- a file including a header of a higher layer, unless the page lists that include and its reason;
- a line of the page's upward table that no include of the tree needs any more;
- shared platform code (platform/common) including a backend, platform code outside
  platform/sdl including SDL, and platform code including a core header (but a backend's
  main.cpp, the program that runs the core).

Usage: check_layers.py [SOURCE_DIR]   (default: the tree this script is in). Exit code 1 on
any refusal, with one line per refused include.
"""
import re
import sys
from pathlib import Path

STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution filesystem format forward_list fstream functional future initializer_list
iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf
string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
assert.h ctype.h errno.h float.h inttypes.h limits.h math.h stdarg.h stdbool.h stddef.h stdint.h
stdio.h stdlib.h string.h
""".split())

CORE_FOLDERS = ("shell", "rules", "render", "audio", "persist", "records")
# The folders whose files the circle check draws: every folder of the program's code (the tests and
# the build are left out).
HOUSE_FOLDERS = CORE_FOLDERS + ("platform", "xon", "journal", "fileio", "tools", "launcher", "inet", "scores")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
THIRD_PARTY_SDL = re.compile(r"^(SDL2?/|SDL[_.])")
SKIPPED_TOP = {"build", ".git"}


def read_tables(page: Path):
    """The layers (bottom first: name and path patterns), the allowed upward includes and the
    allowed circles (each a frozenset of files without their suffix)."""
    layers, upward, circles = [], {}, {}
    section = None
    for line in page.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            title = line.lstrip("#").strip().lower()
            section = {"layers": "layers", "upward includes": "upward", "circles": "circles"}.get(title)
            continue
        if section is None or not line.startswith("|") or set(line) <= set("|-: "):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        codes = [re.findall(r"`([^`]+)`", c) for c in cells]
        if section == "layers" and len(cells) >= 2 and codes[1]:
            layers.append((cells[0].strip("`* "), codes[1]))
        elif section == "upward" and len(cells) >= 3 and codes[0] and codes[1]:
            upward[(codes[0][0], codes[1][0])] = cells[2]
        elif section == "circles" and len(cells) >= 2 and codes[0]:
            circles[frozenset(unit_of(c) for c in codes[0])] = cells[1]
    return layers, upward, circles


def unit_of(path: str) -> str:
    """A header and its source are one file of the house: the path without its suffix."""
    return path.rsplit(".", 1)[0] if "." in path.rsplit("/", 1)[-1] else path


def circles_of(edges: dict[str, set[str]]) -> list[frozenset[str]]:
    """The strongly connected groups of more than one file (Tarjan's algorithm, iteratively)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in sorted(edges):
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.add(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(frozenset(group))
    return found


def matches(path: str, pattern: str) -> bool:
    if pattern.endswith("/"):
        return path.startswith(pattern)
    if pattern.endswith("/*.h"):
        folder = pattern[: -len("*.h")]
        return path.startswith(folder) and "/" not in path[len(folder):] and path.endswith(".h")
    return path == pattern


def layer_of(path: str, layers) -> int | None:
    for rank, (_, patterns) in enumerate(layers):
        if any(matches(path, p) for p in patterns):
            return rank
    return None


def is_program(path: str) -> bool:
    """A backend's main.cpp is the game program itself: it runs the core's entry point."""
    parts = path.split("/")
    return len(parts) == 3 and parts[0] == "platform" and parts[2] == "main.cpp"


def resolve(root: Path, including: str, target: str) -> str | None:
    """The tree path a quoted include names: beside the including file first, then from the root."""
    beside = (root / including).parent / target
    for candidate in (beside, root / target):
        try:
            relative = candidate.resolve().relative_to(root.resolve())
        except ValueError:
            continue
        if candidate.is_file():
            return relative.as_posix()
    return None


def check(root: Path) -> list[str]:
    page = root / "docs" / "architecture.md"
    layers, upward, allowed_circles = read_tables(page)
    if not layers:
        return [f"{page}: no Layers table found"]
    seam = layer_of("platform/clock.h", layers)
    problems, used = [], set()
    edges: dict[str, set[str]] = {}

    files = sorted(p for p in root.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file()
                   and p.relative_to(root).parts[0] not in SKIPPED_TOP
                   and not p.relative_to(root).parts[0].startswith("build"))
    for file in files:
        path = file.relative_to(root).as_posix()
        top = path.split("/")[0]
        own = layer_of(path, layers)
        in_core = top in CORE_FOLDERS
        in_seam = own is not None and own == seam
        for number, line in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            angle, name = m.group(1) == "<", m.group(2)
            where = f"{path}:{number}: #include {'<' + name + '>' if angle else chr(34) + name + chr(34)}"
            if angle:
                if (in_core or in_seam) and name not in STANDARD_HEADERS:
                    problems.append(f"{where}: the core and the seam use the standard library only; "
                                    "the machine is reached through platform/*.h")
                elif top == "platform" and not path.startswith("platform/sdl/") and THIRD_PARTY_SDL.match(name):
                    problems.append(f"{where}: SDL belongs to platform/sdl alone")
                continue
            target = resolve(root, path, name)
            if in_core or in_seam:
                if ".." in Path(name).parts:
                    problems.append(f"{where}: name headers from the top of the tree")
                    continue
                if target is None or layer_of(target, layers) is None:
                    problems.append(f"{where}: not a header of the core or the seam")
                    continue
                if in_seam and layer_of(target, layers) != seam:
                    problems.append(f"{where}: a seam header includes only the seam")
                    continue
            if target is None:
                continue
            if unit_of(target) != unit_of(path) and top in HOUSE_FOLDERS and target.split("/")[0] in HOUSE_FOLDERS:
                edges.setdefault(unit_of(path), set()).add(unit_of(target))
            if top == "platform":
                if target.split("/")[0] in CORE_FOLDERS and not is_program(path):
                    problems.append(f"{where}: the platform layer never calls up into the core")
                elif path.startswith("platform/common/") and target.startswith(("platform/sdl/", "platform/headless/")):
                    problems.append(f"{where}: shared platform code does not know the backends")
            theirs = layer_of(target, layers)
            if own is None or theirs is None or theirs <= own:
                continue
            if (path, target) in upward:
                used.add((path, target))
            else:
                problems.append(f"{where}: {layers[own][0]} is below {layers[theirs][0]}; list the include "
                                "and its reason under 'Upward includes' in docs/architecture.md, or move the code")
    for (path, target) in sorted(set(upward) - used):
        problems.append(f"docs/architecture.md: upward include {path} -> {target} is listed but no longer made")
    circles = circles_of(edges)
    for circle in sorted(circles, key=sorted):
        if circle not in allowed_circles:
            problems.append(f"a circle of includes through {', '.join(sorted(circle))}: break it, or list exactly "
                            "these files and the reason under 'Circles' in docs/architecture.md")
    for circle in sorted(set(allowed_circles) - set(circles), key=sorted):
        problems.append(f"docs/architecture.md: circle {', '.join(sorted(circle))} is listed but no longer made")
    return problems


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layers of docs/architecture.md")
        return 1
    print("includes follow the layers of docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
