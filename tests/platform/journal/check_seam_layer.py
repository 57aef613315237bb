"""Every seam function a backend implements goes through the recording layer: the backends
define them in platform::backend (platform/journal/backend.h) and the files of platform/journal/
define the platform:: ones the core calls. A backend file that defines functions straight in
namespace platform would be answered live during a replay and missed by every journal."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
opening = re.compile(r"^\s*namespace\s+platform(::screen)?\s*\{", re.M)
problems = []
for folder in ("platform/sdl", "platform/headless"):
    for path in sorted((root / folder).glob("*.cpp")):
        text = path.read_text(encoding="utf-8", errors="replace")
        for m in opening.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            problems.append(f"{path.relative_to(root)}:{line}: seam functions of a backend belong in "
                            "namespace platform::backend, behind the recording layer")
print("\n".join(problems))
sys.exit(1 if problems else 0)
