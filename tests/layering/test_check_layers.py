"""The layering check against small trees: each case adds one file to a tree that passes and
expects the check to refuse it (or, for the allowed forms, to accept it)."""
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import check_layers  # noqa: E402

PAGE = """\
# Architecture
## Layers
| Layer | Paths | What |
|---|---|---|
| seam | `platform/*.h` `xon/xon.h` | seam |
| audio | `audio/` | sound |
| rules | `rules/` | rules |
| shell | `shell/` | shell |
## Upward includes
| File | Includes | Why |
|---|---|---|
| `audio/music.cpp` | `shell/loop.h` | the loop's clock |
## Circles
| Files | Why |
|---|---|
| `rules/a` `rules/b` | a needed circle |
"""

BASE = {
    "platform/clock.h": "#pragma once\n#include <cstdint>\n",
    "platform/common/surface.h": "#pragma once\n",
    "platform/sdl/backend.h": "#pragma once\n#include <SDL.h>\n",
    "platform/headless/headless.h": "#pragma once\n",
    "xon/xon.h": "#pragma once\n#include <stdint.h>\n",
    "audio/music.cpp": '#include "audio/music.h"\n#include "shell/loop.h"\n#include "platform/clock.h"\n',
    "audio/music.h": "#pragma once\n",
    "rules/tick.cpp": '#include "rules/tick.h"\n#include "audio/music.h"\n#include <vector>\n',
    "rules/tick.h": "#pragma once\n",
    "rules/a.h": '#pragma once\n#include "rules/b.h"\n',
    "rules/b.h": "#pragma once\n",
    "rules/b.cpp": '#include "rules/b.h"\n#include "rules/a.h"\n',
    "shell/loop.h": "#pragma once\n",
    "shell/loop.cpp": '#include "shell/loop.h"\n#include "xon/xon.h"\n',
    "shell/frame.cpp": '#include "shell/loop.h"\n#include "rules/tick.h"\n',
    "platform/sdl/main.cpp": '#include "shell/loop.h"\n#include "platform/sdl/backend.h"\n',
    "tests/anything.cpp": '#include "platform/sdl/backend.h"\n#include "shell/loop.h"\n#include <gtest/gtest.h>\n',
}


def run(changes: dict[str, str | None]) -> list[str]:
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        files = {**BASE, "docs/architecture.md": PAGE, **changes}
        for name, text in files.items():
            if text is None:
                continue
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(textwrap.dedent(text))
        return check_layers.check(root)


class CheckLayers(unittest.TestCase):
    def test_the_base_tree_passes(self):
        self.assertEqual(run({}), [])

    def test_refusals(self):
        cases = [
            ("core includes a backend", {"rules/x.cpp": '#include "platform/sdl/backend.h"\n'}, "not a header of the core"),
            ("core includes shared platform code", {"rules/x.cpp": '#include "platform/common/surface.h"\n'}, "not a header of the core"),
            ("core includes a third-party header", {"audio/x.cpp": "#include <SDL2/SDL.h>\n"}, "standard library only"),
            ("core includes a system header", {"shell/x.cpp": "#include <unistd.h>\n"}, "standard library only"),
            ("core climbs out of the tree", {"rules/x.cpp": '#include "../platform/clock.h"\n'}, "from the top of the tree"),
            ("core includes a test", {"rules/x.cpp": '#include "tests/anything.cpp"\n'}, "not a header of the core"),
            ("lower layer includes a higher one", {"audio/x.cpp": '#include "rules/tick.h"\n'}, "audio is below rules"),
            ("seam header includes shared code", {"platform/window.h": '#include "platform/common/surface.h"\n'}, "not a header of the core"),
            ("seam header includes the core", {"platform/window.h": '#include "rules/tick.h"\n'}, "seam header includes only the seam"),
            ("seam header includes a library", {"platform/window.h": "#include <ft2build.h>\n"}, "standard library only"),
            ("shared code includes a backend", {"platform/common/x.cpp": '#include "platform/headless/headless.h"\n'}, "does not know the backends"),
            ("headless includes SDL", {"platform/headless/x.cpp": "#include <SDL.h>\n"}, "SDL belongs to platform/sdl"),
            ("platform calls up into the core", {"platform/headless/x.cpp": '#include "shell/loop.h"\n'}, "never calls up"),
            ("a listed upward include is gone", {"audio/music.cpp": '#include "audio/music.h"\n'}, "listed but no longer made"),
            ("a circle through a source and a header of one layer",
             {"rules/tick.cpp": '#include "rules/tick.h"\n#include "rules/step.h"\n',
              "rules/step.h": "#pragma once\n", "rules/step.cpp": '#include "rules/step.h"\n#include "rules/tick.h"\n'},
             "a circle of includes through rules/step, rules/tick"),
            ("a circle closed by an allowed upward include",
             {"shell/loop.cpp": '#include "shell/loop.h"\n#include "rules/tick.h"\n'},
             "a circle of includes through audio/music, rules/tick, shell/loop"),
            ("a listed circle grows by one file",
             {"rules/b.cpp": '#include "rules/b.h"\n#include "rules/c.h"\n', "rules/c.h": '#pragma once\n#include "rules/a.h"\n'},
             "a circle of includes through rules/a, rules/b, rules/c"),
            ("a listed circle is gone", {"rules/b.cpp": '#include "rules/b.h"\n'}, "circle rules/a, rules/b is listed but no longer made"),
        ]
        for what, change, expected in cases:
            with self.subTest(what):
                problems = run(change)
                self.assertTrue(any(expected in p for p in problems), f"{what}: got {problems}")

    def test_a_missing_page_is_an_error(self):
        self.assertTrue(run({"docs/architecture.md": "# nothing\n"}))


if __name__ == "__main__":
    unittest.main()
