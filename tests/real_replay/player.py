"""A random player for the real game under Xvfb: keys, held keys, clicks, pointer moves, focus
changes, Alt+Enter and (when asked) the window going to the background and back, all on the
real clock, steered by what the screen shows so that games start, end and get a name.

Clicks land only beside the menu (x < 300 or x > 609), so that no click can reach a menu item:
one could end the game (Exit) or start another program. Return is pressed only on New game or
to finish a name, for the same reason."""
import random
import string
import time

import game_screen
import xsession

# Keys tapped during play; each is something the game answers or ignores, none ends it.
PLAY_KEYS = (["Left", "Right", "Up", "space", "F5", "F6", "BackSpace", "comma", "period", "minus"] +
             [str(d) for d in range(10)] + ["KP_%d" % d for d in range(10)] + list("qwertyuiopasdfghjklzxcvbnm"))


class Player:
    def __init__(self, display, screen, proc, window, other, seed, background=False):
        self.display, self.screen, self.proc, self.window = display, screen, proc, window
        self.other = other  # another client's window: focus goes there and back
        self.random = random.Random(seed)
        self.background = background
        self.names = []
        self.played = False  # a game has been played since the last name
        self.paused = False  # Escape or the right button opened the menu over a game
        self.went_background = 0
        self.alt_enters = 0
        self.focus_changes = 0

    def xdo(self, *args):
        self.display.xdotool(*args, check=False)

    def pause(self, low=0.02, high=0.25):
        time.sleep(self.random.uniform(low, high))

    def focus(self):
        self.xdo("windowfocus", "--sync", self.window)

    def tap(self, key):
        self.xdo("key", "--clearmodifiers", key)

    def hold(self, key, seconds):
        self.xdo("keydown", key)
        time.sleep(seconds)
        self.xdo("keyup", key)

    def play(self, seconds):
        """Random actions for about `seconds` while a game is (probably) being played."""
        end = time.monotonic() + seconds
        r = self.random
        while time.monotonic() < end and self.proc.poll() is None:
            roll = r.random()
            if roll < 0.30:
                self.hold(r.choice(["Down", "space"]), r.uniform(0.2, 1.2))  # fast fall: games end
            elif roll < 0.50:
                self.tap(r.choice(PLAY_KEYS))
            elif roll < 0.60:
                self.hold(r.choice(["Left", "Right"]), r.uniform(0.05, 0.5))
            elif roll < 0.72:
                self.xdo("mousemove", str(r.randrange(800)), str(r.randrange(600)))
            elif roll < 0.80:
                x = r.choice([r.randrange(0, 300), r.randrange(610, 800)])
                self.xdo("mousemove", str(x), str(r.randrange(600)), "click", "1")
            elif roll < 0.83:
                x = r.choice([r.randrange(0, 300), r.randrange(610, 800)])
                self.xdo("mousemove", str(x), str(r.randrange(600)), "click", "3")
                self.paused = True
            elif roll < 0.86:
                self.tap("Escape")
                self.paused = True
            elif roll < 0.92:
                self.focus_changes += 1
                self.xdo("windowfocus", "--sync", self.other)
                self.pause(0.2, 1.5)
                self.tap(r.choice(PLAY_KEYS))  # goes to the other window
                self.focus()
                self.paused = True  # a game in play pauses while the window is in the background
            elif roll < 0.95:
                self.alt_enters += 1
                self.xdo("key", "alt+Return")
                self.pause(0.3, 0.8)
            elif self.background and roll < 0.97:
                self.went_background += 1
                self.xdo("windowunmap", "--sync", self.window)
                time.sleep(r.uniform(1.0, 3.0))
                self.xdo("windowmap", "--sync", self.window)
                self.focus()
                self.paused = True
            self.pause()

    def start_game(self):
        """On the main menu: resume the paused game, or highlight New game and take it."""
        self.xdo("mousemove", "0", "0")
        if self.paused:
            self.paused = False
            self.tap("Escape")
            return
        for _ in range(6):
            if self.screen.highlighted(game_screen.NEW_GAME):
                self.tap("Return")
                self.played = True
                return
            self.tap("Up")
            time.sleep(0.15)

    def type_name(self):
        name = "".join(self.random.choice(string.ascii_uppercase) for _ in range(self.random.randint(3, 8)))
        for letter in name:
            self.tap(letter.lower())
            time.sleep(0.08)
        self.tap("Return")
        self.names.append(name)
        self.played = False
        time.sleep(0.3)

    def run(self, seconds, limit=240):
        """Plays for at least `seconds` and until a name has been typed after a game over."""
        start = time.monotonic()
        self.focus()
        while self.proc.poll() is None:
            elapsed = time.monotonic() - start
            if elapsed >= seconds and self.names and (not self.background or self.went_background):
                return True
            if elapsed >= limit:
                return False
            shot = self.screen.shot()
            page = self.screen.page(shot) if shot else None
            if page == "main":
                self.start_game()
            elif page == "highscores":
                if self.played:
                    self.type_name()
                self.paused = False
                self.tap("Escape")
            elif page == "options":
                self.tap("Escape")
            else:
                self.played = True
                self.play(self.random.uniform(0.8, 2.0))
        return False

    def quit(self, timeout=60):
        """F12 until the game ends; a name still being typed (F12 does nothing then) is finished
        first. True when the game ended."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.focus()
            self.xdo("mousemove", "0", "0")
            self.tap("F12")
            if xsession.wait_for(lambda: self.proc.poll() is not None, 5):
                return True
            shot = self.screen.shot()
            if shot and self.screen.page(shot) == "highscores":
                self.tap("Return")
        return self.proc.poll() is not None


def other_window(display, pid_holder):
    """Starts a small window of another program (xmessage) to take the focus now and then."""
    proc = xsession.start(["xmessage", "-geometry", "120x40+0+0", "elsewhere"], display.env, None, "/dev/null")
    pid_holder.append(proc)
    return display.find_window("xmessage", timeout=10)
