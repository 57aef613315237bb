"""The game installed from a build as a user installs it (`cmake --install` into a prefix), and
what an installed tree holds, to show that playing writes nothing into it."""
import hashlib
import os
import subprocess


def cmake_env():
    """This environment without DESTDIR, which would move the install away from the prefix."""
    return {k: v for k, v in os.environ.items() if k != "DESTDIR"}


def install(test, build, prefix):
    """Installs the build into prefix, or fails the test with what cmake said. Each install rewrites
    the build's install_manifest.txt, which the uninstall reads: a test that installs holds the
    quorix_install_manifest lock (RESOURCE_LOCK) in its CMakeLists.txt."""
    done = subprocess.run(["cmake", "--install", build, "--prefix", prefix], env=cmake_env(), capture_output=True,
                          text=True, timeout=300)
    test.assertEqual(done.returncode, 0, done.stdout + done.stderr)


def tree(root):
    """Every path under root with its kind and mode, content digest (plain files) and link target (links)."""
    result = {}
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(base, name)
            st = os.lstat(path)
            link = os.path.islink(path)
            digest = None
            if os.path.isfile(path) and not link:
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            result[os.path.relpath(path, root)] = (st.st_mode, digest, os.readlink(path) if link else None)
    return result
