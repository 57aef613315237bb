"""The real game's sound reaches its output: the staged game, in a copy of its folder,
runs under Xvfb on SDL's disk audio driver, which writes what the device plays
(44,100 Hz, 16-bit stereo) in real time, here into a FIFO the test reads as it comes. The
time each piece arrives marks which step of the play it belongs to:

  the MIDI music in the menu                  sounds, and is music, not noise
  the music stopped by its button             silence (the stop really stops)
  nothing sounding for a while                the device is closed: nothing is written
  the highlight moved in the menu (menu1)     sounds (the device opens again)
  the game running, nothing happening         silence
  Space held until the piece lands (BoxHit)   sounds

Environment: QUORIX_BUILD_DIR (its stage folder is the game); PYTHONPATH holds
xsession and game_screen."""
import array
import math
import os
import select
import sys
import threading
import time
import unittest

import game_screen
import xsession

BUILD = os.environ.get("QUORIX_BUILD_DIR", "")
STAGE = os.path.join(BUILD, "stage")

RATE, FRAME_BYTES = 44100, 4
BLOCK = RATE // 20  # frames in the 50 ms blocks whose loudness is measured
# Loudness: the RMS of a channel's 16-bit samples in a block. The music's loudest blocks
# reach several times LOUD, the effects' tens of times; silence is zeros, or a
# synthesizer's last reverberation far below QUIET.
LOUD, QUIET = 100, 10

# The music panel's stop button, 26 x 26 at (685, 530): the pointer clicks it near its bottom
# left corner, so the game's cursor, drawn from the pointer down and right, hides little of
# it. While the music is stopped the play button stands there, lit while pointed at.
STOP_BUTTON = (687, 553)
PLAY_BUTTON = ("button4.bmp", 685, 530)


class Output:
    """Reads what the disk driver writes into a FIFO, each piece with the time it came. The
    FIFO stays open here, so the game can close its device and open it again."""

    def __init__(self, path):
        os.mkfifo(path)
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.pieces = []  # (monotonic time, bytes)
        self.lock = threading.Lock()
        self.done = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done:
            ready, _, _ = select.select([self.fd], [], [], 0.01)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                continue
            if not data:  # no writer now: the device is closed
                time.sleep(0.005)
                continue
            with self.lock:
                self.pieces.append((time.monotonic(), data))

    def close(self):
        self.done = True
        self.thread.join(5)
        os.close(self.fd)

    def between(self, first, end):
        """The frames that came in [first, end), as one array of samples."""
        samples = array.array("h")
        with self.lock:
            data = b"".join(d for t, d in self.pieces if first <= t < end)
        samples.frombytes(data[:len(data) - len(data) % FRAME_BYTES])
        if sys.byteorder == "big":
            samples.byteswap()
        return samples

    def frames(self):
        with self.lock:
            return sum(len(d) for _, d in self.pieces) // FRAME_BYTES


def blocks(samples, first_frame, end_frame, channel):
    """The RMS of one channel (0 left, 1 right) in each whole 50 ms block of frames
    [first_frame, end_frame)."""
    result = []
    for start in range(first_frame, end_frame - BLOCK + 1, BLOCK):
        chunk = samples[2 * start + channel:2 * (start + BLOCK):2]
        result.append(math.sqrt(sum(s * s for s in chunk) / len(chunk)))
    return result


def roughness(samples, first_frame, end_frame):
    """RMS of the step from one sample to the next of a channel over the RMS of the samples:
    about 1.4 for white noise (samples read with the wrong format or byte order), far
    below 1 for music at 44,100 Hz."""
    chunk = samples[2 * first_frame:2 * end_frame]
    level = sum(s * s for s in chunk)
    steps = sum((chunk[i] - chunk[i - 2]) ** 2 for i in range(2, len(chunk)))
    return math.sqrt(steps / level) if level else 0.0


@unittest.skipUnless(BUILD, "QUORIX_BUILD_DIR names no build")
class DiskAudio(unittest.TestCase):
    def setUp(self):
        tmp = game_screen.copy_of_stage(self, STAGE, "quorix-audio-")
        self.folder = os.path.join(tmp, "game")
        self.raw = os.path.join(tmp, "out.fifo")
        self.out = os.path.join(tmp, "game.out")
        self.output = Output(self.raw)
        self.addCleanup(self.output.close)

    def said(self):
        return game_screen.said(self.out)

    # A piece comes a buffer or two after it was mixed: the spans end that much later.
    LATE = 0.15

    def test_music_and_effects_reach_the_output(self):
        spans = []  # (what, first frame, end frame, should it sound)

        def span(what, loud, seconds=None, action=None):
            first = time.monotonic() + self.LATE
            if action:
                action()
            if seconds:
                time.sleep(seconds)
            # What comes after a span of nothing would be the next step's.
            spans.append((what, first, time.monotonic() + (self.LATE if loud is not None else 0), loud))

        with xsession.Display(game_screen.WIDTH, game_screen.HEIGHT) as display:
            display.xdotool("mousemove", "0", "0")
            screen = game_screen.GameScreen(display, self.folder)
            env = dict(display.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.raw)
            for name in ("QUORIX_CD_IMAGE", "QUORIX_SOUNDFONT", "SDL_VIDEODRIVER"):
                env.pop(name, None)
            game = xsession.start(["./game"], env, self.folder, self.out)
            self.addCleanup(xsession.stop, game)
            window = screen.wait_window(game)
            self.assertIsNotNone(window, f"no window named Quorix:\n{self.said()}")
            self.assertIsNotNone(screen.wait_page(game, "main"), f"the main menu never showed:\n{self.said()}")

            span("the music in the menu", True, 3)

            # The pointer leaves only once the game has seen the click there.
            button = game_screen.load_picture(os.path.join(self.folder, "data", PLAY_BUTTON[0]))
            lit = game_screen.crop(button, 26, 20)
            display.xdotool("mousemove", *map(str, STOP_BUTTON), "click", "1")

            def stopped():
                shot = screen.shot()
                return shot is not None and game_screen.shows(shot, lit, *PLAY_BUTTON[1:]) >= 0.9
            self.assertTrue(xsession.wait_for(stopped, 20), "the stop button did not stop the music")
            display.xdotool("mousemove", "0", "0")  # and nothing is highlighted after the move
            time.sleep(1.0)  # the last notes fade
            span("the music stopped", False, 0.8)
            # Nothing sounds any more: the device closes, and nothing more is written.
            time.sleep(2.5)
            span("nothing sounding for a while", None, 1.0)

            # From nothing highlighted, the highlight wanders and comes back to New game.
            span("the highlight moving", True, 1, lambda: screen.key(window, "Down", "Down", "Up"))
            self.assertTrue(xsession.wait_for(lambda: screen.highlighted(game_screen.NEW_GAME), 10),
                            "New game is not highlighted")
            # The first piece takes seconds to fall of itself; the choice's own sound is shorter.
            screen.key(window, "Return")
            time.sleep(1.2)
            span("the game before the piece lands", False, 0.6)
            self.assertIsNotNone(screen.wait_page(game, None, 20), "New game did not start a game")
            display.xdotool("keydown", "space")
            try:
                span("the piece dropped until it lands", True, 3)
            finally:
                display.xdotool("keyup", "space")

            screen.quit(self, game, window, self.out)

        time.sleep(self.LATE)
        self.assertGreater(self.output.frames(), 5 * RATE, "less than five seconds of audio were written")
        for what, first, end, loud in spans:
            samples = self.output.between(first, end)
            frames = len(samples) // 2
            if loud is None:
                with self.subTest(what):
                    self.assertLess(frames, BLOCK, "the device went on writing with nothing to play")
                continue
            for channel, side in enumerate(("left", "right")):
                with self.subTest(what, channel=side):
                    if not loud and frames < BLOCK:
                        continue  # nothing written: silence all the same
                    self.assertGreaterEqual(frames, BLOCK, "no audio was written meanwhile")
                    levels = blocks(samples, 0, frames, channel)
                    shown = [round(v) for v in levels]
                    if loud:
                        self.assertGreater(max(levels), LOUD, f"silent: block levels {shown}")
                    else:
                        self.assertLess(max(levels), QUIET, f"not silent: block levels {shown}")
        what, first, end, _ = spans[0]
        music = self.output.between(first, end)
        self.assertLess(roughness(music, 0, len(music) // 2), 0.5, "the music sounds like noise")


if __name__ == "__main__":
    unittest.main()
