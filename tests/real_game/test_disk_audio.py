"""The real game's sound reaches its output: the staged game, in a copy of its folder,
runs under Xvfb on SDL's disk audio driver, which writes what the device plays
(44,100 Hz, 16-bit stereo) to a file in real time. The file's size at each step of
the play marks where that step's audio lies in it:

  the MIDI music in the menu                  sounds, and is music, not noise
  the music stopped by its button             silence (the stop really stops)
  the highlight moved in the menu (menu1)     sounds
  the game running, nothing happening         silence
  Space held until the piece lands (BoxHit)   sounds

Environment: QUORIX_BUILD_DIR (its stage folder is the game); PYTHONPATH holds
xsession and game_screen."""
import array
import math
import os
import sys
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
        self.raw = os.path.join(tmp, "out.raw")
        self.out = os.path.join(tmp, "game.out")

    def said(self):
        with open(self.out, errors="replace") as f:
            return f.read()

    def mark(self):
        """Where the audio written so far ends, in frames."""
        return os.path.getsize(self.raw) // FRAME_BYTES if os.path.exists(self.raw) else 0

    def test_music_and_effects_reach_the_output(self):
        spans = []  # (what, first frame, end frame, should it sound)

        def span(what, loud, seconds=None, action=None):
            first = self.mark()
            if action:
                action()
            if seconds:
                time.sleep(seconds)
            spans.append((what, first, self.mark(), loud))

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
            time.sleep(1.5)  # the last notes fade
            span("the music stopped", False, 1.5)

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

        samples = array.array("h")
        with open(self.raw, "rb") as f:
            samples.frombytes(f.read())
        if sys.byteorder == "big":
            samples.byteswap()
        frames = len(samples) // 2
        self.assertGreater(frames, 5 * RATE, "less than five seconds of audio were written")
        for what, first, end, loud in spans:
            for channel, side in enumerate(("left", "right")):
                with self.subTest(what, channel=side):
                    self.assertGreaterEqual(end - first, BLOCK, "no audio was written meanwhile")
                    levels = blocks(samples, first, min(end, frames), channel)
                    shown = [round(v) for v in levels]
                    if loud:
                        self.assertGreater(max(levels), LOUD, f"silent: block levels {shown}")
                    else:
                        self.assertLess(max(levels), QUIET, f"not silent: block levels {shown}")
        what, first, end, _ = spans[0]
        self.assertLess(roughness(samples, first, end), 0.5, "the music sounds like noise")


if __name__ == "__main__":
    unittest.main()
