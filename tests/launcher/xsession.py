"""A private X display for tests of the desktop programs: Xvfb on a free display
number, an environment that points GTK at it with a fixed theme and no desktop
services, and small xdotool helpers. Everything started here is stopped here."""
import os
import signal
import subprocess
import tempfile
import time


def wait_for(predicate, timeout=10.0, interval=0.05):
    """Polls predicate until it returns something true or the time is up."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(interval)


class Display:
    def __init__(self, width=800, height=600):
        self.home = tempfile.TemporaryDirectory(prefix="quorix-x-")
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-noreset", "-nolisten", "tcp",
             "-screen", "0", f"{width}x{height}x24"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        config = os.path.join(self.home.name, "config")
        os.makedirs(config)
        runtime = os.path.join(self.home.name, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, DISPLAY=self.name, GDK_BACKEND="x11", GTK_THEME="Adwaita",
                        NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory", XDG_CONFIG_HOME=config,
                        XDG_RUNTIME_DIR=runtime)
        self.env.pop("WAYLAND_DISPLAY", None)
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        self.env["LSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"),
                                                          "suppressions=" + suppressions, "print_suppressions=0"]))

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(5)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.home.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, check=check, capture_output=True, text=True,
                              timeout=30).stdout

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check)

    def find_window(self, title, pid=None, timeout=10.0):
        """The id of the visible window with exactly this title (of process pid)."""
        args = ["search", "--onlyvisible", "--name", "^" + title.replace(".", "\\.") + "$"]
        if pid:
            args[1:1] = ["--pid", str(pid)]

        def search():
            out = self.xdotool(*args, check=False).split()
            return out[0] if out else None
        return wait_for(search, timeout)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
        self.xdotool("mousemove", "0", "0")

    def key(self, window, name):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", name)

    def screenshot(self, window, path):
        self.run("import", "-window", window, path)


def start(args, env, cwd, output):
    """Starts a program in its own process group, so it can be stopped whole; its
    output goes to the file output (a pipe would stay open in what it starts)."""
    with open(output, "w") as out:
        return subprocess.Popen(args, env=env, cwd=cwd, start_new_session=True, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT)


def exit_code(proc, timeout):
    """The program's exit status once it has ended within timeout seconds; None if it has not."""
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
