// The side panels: score, level and clock digits, the performance bar and gauge, the music
// buttons and the information panel.
#include "render/panel.h"
#include "audio/music.h"
#include "draw_fixture.h"
#include "platform/headless/headless.h"
#include "records/loop.h"
#include "records/menu.h"
#include "render/assets.h"
#include "render/fonts.h"

namespace rendertest {
namespace {

// Digit glyphs whose face and shadow each tell their digit.
ColorRef digitFace(int g) { return rgb(static_cast<uint8_t>(100 + 12 * g), 50, 200); }
// Glyph 10 is the colon. Its face has red 220 and its shadow green 140, so both formulas stay
// within a byte for all eleven glyphs.
ColorRef digitShadow(int g) { return rgb(10, static_cast<uint8_t>(20 + 12 * g), 30); }

class DigitsTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // Eleven glyphs of 18 pixels, digits 0 to 9 and the colon, with 28 rows of faces above 28 rows
    // of shadows.
    digits1Surface = makeSurface(
        198, 56,
        [](int x, int y) {
          // The outer columns of each glyph are keyed out, so a sample there tells whether the
          // digits are drawn with transparency.
          if (x % 18 == 0 || x % 18 == 17) return keyRed;
          return y < 28 ? digitFace(x / 18) : digitShadow(x / 18);
        },
        keyRed);
  }
  // The digit whose face stands at (x, y), -1 for none.
  int faceAt(int x, int y) {
    // Samples 8 pixels inside the glyph, away from its keyed columns, and compares the colour with
    // each face in turn.
    for (int g = 0; g <= 10; ++g)
      if (backPixel(x + 8, y + 8) == px(digitFace(g))) return g;
    return -1;
  }
  // The face ends at x + 17 and y + 27 and the next digit starts at x + 20, so at (x + 19, y + 29)
  // only the offset shadow can show.
  bool shadowOf(int x, int y, int g) { return backPixel(x + 19, y + 29) == px(digitShadow(g)); }
};

TEST_F(DigitsTest, ScoreAndLevelDigitsStandTwentyPixelsApartWithShadows) {
  struct Case {
    int score, level;
    int digits[6], levelDigits[2];
  };
  // Short numbers are padded with zeros, and a negative score shows as 0. Of 1234567 the six
  // places keep 234567, and of level 123 the two places keep 23.
  const Case cases[] = {
      {0, 1, {0, 0, 0, 0, 0, 0}, {0, 1}},
      {3000, 7, {0, 0, 3, 0, 0, 0}, {0, 7}},
      {987654, 12, {9, 8, 7, 6, 5, 4}, {1, 2}},
      {1234567, 123, {2, 3, 4, 5, 6, 7}, {2, 3}},  // only the lowest digits fit
      {-5, 0, {0, 0, 0, 0, 0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    game.score.set(c.score);
    game.level = c.level;
    drawScoreAndLevel();
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(faceAt(85 + 20 * i, 130), c.digits[i]) << c.score << " digit " << i;
      EXPECT_TRUE(shadowOf(85 + 20 * i, 130, c.digits[i])) << c.score << " digit " << i;
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(faceAt(160 + 20 * i, 180), c.levelDigits[i]) << c.level;
  }
  // The key column of each glyph shows what lies beneath.
  EXPECT_EQ(backPixel(85 + 17, 131), backgroundPixel);
}

TEST_F(DigitsTest, ClockShowsHoursAndMinutesWithAColonThatBlinksEachSecond) {
  // 09:05:30 on the headless wall clock.
  const int64_t target = 946684800 + 9 * 3600 + 5 * 60 + 30;
  // Moves to a whole second, so that the half-second steps below fall where they are meant to: at
  // 2300 ms it advances by 700.
  if (headless::now() % 1000 != 0) headless::advance(1000 - headless::now() % 1000);
  // The wall clock is the start time plus the elapsed milliseconds in seconds, so the elapsed part
  // is taken off: after 3000 ms the start is target - 3.
  headless::setStartTime(target - headless::now() / 1000);
  // With the remembered second at 0 and the colon hidden, the first drawing at second 30 counts as
  // a new second and turns the colon on.
  clockSecond = 0;
  colonVisible = false;
  drawClock();
  EXPECT_EQ(faceAt(650, 50), 0);
  EXPECT_EQ(faceAt(670, 50), 9);
  EXPECT_EQ(faceAt(700, 50), 0);
  EXPECT_EQ(faceAt(720, 50), 5);
  EXPECT_EQ(faceAt(685, 50), 10) << "a new second shows the colon";
  EXPECT_EQ(backPixel(688 + 16, 53 + 27), px(digitShadow(10)));

  // The colon flips when the second changes: off at 31, unchanged half a second later, on again at
  // 32.
  const bool states[] = {false, false, true};  // 09:05:31, 09:05:31.5, 09:05:32
  const int steps[] = {1000, 500, 500};
  for (int i = 0; i < 3; ++i) {
    headless::advance(steps[i]);
    // A colon that is merely not drawn would leave the previous one standing, so the background is
    // restored before each step.
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    drawClock();
    EXPECT_EQ(faceAt(685, 50) == 10, states[i]) << "step " << i;
  }
  // Returns to the midnight that target was built on, so the shifted time does not carry over into
  // later tests.
  headless::setStartTime(946684800);
}

TEST_F(DrawTest, PerformanceBarAndGaugeFollowTicksAndPoints) {
  statSurface = solidSurface(127, 4, rgb(0, 250, 0));
  curBmp1Surface = solidSurface(86, 102, rgb(200, 0, 0));
  curBmp2Surface = solidSurface(78, 88, rgb(0, 0, 200));
  // The five leftmost columns are keyed out, so the marker first becomes visible at markerX + 5.
  curSurface = makeSurface(
      30, 30, [](int x, int) { return x < 5 ? keyBlack : rgb(250, 250, 0); }, keyBlack);
  struct Case {
    int ticks, points;
    int barWidth, markerX;
    bool firstPicture;
  };
  // The bar grows to 127 pixels over 3000 ticks, rounded down: 1500 gives 63 and 2999 gives 126.
  // The marker moves 55 pixels per 200 points, so 100 points give 640 + 27; it stops at 750 on the
  // right and at 640 for a loss.
  const Case cases[] = {
      {0, 0, 0, 640, true},         {1500, 100, 63, 667, true}, {2999, 300, 126, 722, false},
      {3000, 500, 127, 750, false}, {3100, -50, 0, 640, true},  // past the interval: the bar does not fit
  };
  game.performanceDivisor = 200;
  // The points count from this mark, which is why the score is set to 1000 plus the points of the
  // case.
  game.performanceMark = 1000;
  for (const Case& c : cases) {
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    game.performanceTicks = c.ticks;
    game.score.set(1000 + c.points);
    drawPerformanceBar();
    drawPerformanceGauge();
    // The bar is 4 pixels high, so the count is four times its width.
    EXPECT_EQ(countBackPixels({643, 254, 800, 258}, px(rgb(0, 250, 0))), 4 * c.barWidth) << c.ticks;
    EXPECT_EQ(backPixel(c.markerX + 5, 120), px(rgb(250, 250, 0))) << c.points;
    EXPECT_EQ(backPixel(c.markerX + 4, 121), backgroundPixel) << "the marker's keyed part";
    EXPECT_EQ(backPixel(620, 237) == px(rgb(200, 0, 0)), c.firstPicture) << c.points;
    EXPECT_EQ(backPixel(793, 230) == px(rgb(0, 0, 200)), !c.firstPicture) << c.points;
  }
}

TEST_F(DrawTest, MusicButtonsShowTheirHighlightAndPlayCoversStop) {
  const ColorRef normal[4] = {rgb(10, 10, 200), rgb(10, 200, 10), rgb(200, 10, 10), rgb(200, 200, 10)};
  DisplaySurface** surfaces[4] = {&button1Surface, &button2Surface, &button3Surface, &button4Surface};
  // Each picture holds the normal button above its highlighted form. The index is captured by
  // value because it changes with the loop.
  for (int i = 0; i < 4; ++i)
    *surfaces[i] = makeSurface(26, 52, [&, i](int, int y) { return y < 26 ? normal[i] : rgb(250, 250, 250); });
  struct Case {
    MusicButton hovered;
    bool stopped;
    Pixel previous, next, middle;
  };
  const Pixel lit = px(rgb(250, 250, 250));
  // The third place shows picture 3 while music plays and picture 4 once it is stopped. The
  // highlight is one colour for all buttons, so only the unlit cases tell those two apart.
  const Case cases[] = {
      {NoButton, false, px(normal[0]), px(normal[1]), px(normal[2])},
      {PreviousButton, false, lit, px(normal[1]), px(normal[2])},
      {NextButton, false, px(normal[0]), lit, px(normal[2])},
      {StopButton, false, px(normal[0]), px(normal[1]), lit},
      {NoButton, true, px(normal[0]), px(normal[1]), px(normal[3])},
      {PlayButton, true, px(normal[0]), px(normal[1]), lit},
  };
  for (const Case& c : cases) {
    menu.musicButton = c.hovered;
    music.musicStopped = c.stopped;
    drawMusicButtons();
    EXPECT_EQ(backPixel(645, 530), c.previous) << c.hovered;
    // Reads the far corner of the 26 pixel button where the other two checks read the near one, so
    // the size is covered as well.
    EXPECT_EQ(backPixel(725 + 25, 530 + 25), c.next) << c.hovered;
    EXPECT_EQ(backPixel(685, 530), c.middle) << c.hovered << " stopped " << c.stopped;
  }
}

TEST_F(DrawTest, InfoPanelShowsFpsOnlyWhenAskedAndTheTrackOfTheMusicSource) {
  if (!fontSmall || !fontBoldItalic) GTEST_SKIP() << "no fonts on this machine";
  // Labels and values are told apart by colour, so one cannot be counted as the other even where
  // they stand on the same line.
  auto valuePixels = [](platform::Rect r) { return countBackPixels(r, px(rgb(200, 200, 230))); };
  auto labelPixels = [](platform::Rect r) { return countBackPixels(r, px(0xC8C8C8)); };
  struct Case {
    bool fps;
    int source;
    int track;
  };
  // The second and third cases each change one thing from the first: the FPS switch, then the
  // music source.
  for (const Case c : {Case{true, MidiSource, 3}, Case{false, MidiSource, 3}, Case{true, CdSource, 3}}) {
    // Without this the FPS line of the first case would still be counted in the second, which
    // expects none.
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    menu.showFps = c.fps;
    music.musicSource = c.source;
    music.currentTrack = c.track;
    loop.framesPerSecond = 63;
    drawInfoPanel();
    EXPECT_EQ(labelPixels({630, 390, 680, 408}) > 0, c.fps) << "FPS label";
    EXPECT_EQ(valuePixels({690, 390, 760, 408}) > 0, c.fps) << "FPS value";
    EXPECT_GT(valuePixels({680, 510, 800, 528}), 0) << "the song line";
    // The track number is the same in all cases, so the missing artist line comes from the CD
    // source alone.
    EXPECT_EQ(valuePixels({680, 490, 800, 508}) > 0, c.source == MidiSource) << "the artist only for MIDI";
  }
}

}  // namespace
}  // namespace rendertest
