// The information panel. Digits are glyphs of Digits1 (18 x 28 at (18 * glyph, 0), shadow
// glyphs under them, the colon glyph 10); texts are shadowed, and within one font every shadow
// is drawn before the faces.
#include "render/panel.h"

#include <cstdio>

#include "audio/music.h"
#include "persist/highscores.h"
#include "platform/clock.h"
#include "records/loop.h"
#include "records/menu.h"
#include "render/assets.h"
#include "render/blit.h"
#include "render/fonts.h"
#include "rules/effects.h"
#include "rules/game_state.h"

// With these starting values the first readClock shows the colon, unless the time then stands at
// second 0.
int32_t clockSecond = 0;
bool colonVisible = false;

namespace {

constexpr platform::ColorRef headingColour = 0xD2D2D2;
constexpr platform::ColorRef labelColour = 0xC8C8C8;
// Built with rgb because its channels differ; the two greys above read the same in either channel
// order.
constexpr platform::ColorRef valueColour = platform::rgb(200, 200, 230);

constexpr int glyphWidth = 18, glyphHeight = 28;

const char difficultyNames[difficultyCount][15] = {"easy", "normal", "hard", "Super hard", "Mega hard"};

// Keeps only a pointer, so the characters must outlive the shadowed call that draws them.
struct Placed {
  int x, y;
  const char* text;
};

// One font's texts: every shadow, then every face.
template <size_t N>
void shadowed(TextGroup& text, const platform::Font* font, const Placed (&texts)[N], int count,
              platform::ColorRef face) {
  // The count may be smaller than the array: drawInfoPanel leaves unused slots unset, and they
  // must not be read.
  text.font(font);
  for (int i = 0; i < count; ++i) text.shadow(texts[i].x, texts[i].y, texts[i].text);
  for (int i = 0; i < count; ++i) text.draw(texts[i].x, texts[i].y, texts[i].text, face);
}

void drawTwoDigits(int x, int y, int value) {
  uint8_t digits[2];
  toDigits(value, 2, digits);
  drawNumber(x, y, digits, 2, 2, digits1Surface);
}

}  // namespace

// Fills from the right after zeroing, so short values get leading zeros and digits that do not fit
// are dropped: with a count of 6, 42 gives 000042 and 1234567 gives 234567.
void toDigits(int32_t value, int count, uint8_t* digits) {
  for (int i = 0; i < count; ++i) digits[i] = 0;
  for (int i = count - 1; value > 0 && i >= 0; --i) {
    digits[i] = static_cast<uint8_t>(value % 10);
    value /= 10;
  }
}

// Digit 3 is read from x = 54 to 72. With a spacing of 2 the next digit's shadow starts at x + 23,
// past this face's end at x + 18, so going digit by digit never darkens a face.
void drawNumber(int x, int y, const uint8_t* digits, int count, int spacing, platform::DisplaySurface* surface) {
  for (int i = 0; i < count; ++i) {
    const int d = digits[i];
    blitKeyed(x + 3, y + 3, surface, {glyphWidth * d, glyphHeight, glyphWidth * d + glyphWidth, 2 * glyphHeight});
    blitKeyed(x, y, surface, {glyphWidth * d, 0, glyphWidth * d + glyphWidth, glyphHeight});
    x += glyphWidth + spacing;
  }
}

void drawScoreAndLevel() {
  uint8_t score[6], level[2];
  toDigits(game.score.get(), 6, score);
  drawNumber(85, 130, score, 6, 2, digits1Surface);
  toDigits(game.level, 2, level);
  drawNumber(160, 180, level, 2, 2, digits1Surface);
}

platform::LocalTime readClock() {
  const platform::LocalTime now = platform::localTime();
  // Any change of second flips the colon once, so a gap of several seconds between calls still
  // counts as one flip.
  if (now.second != clockSecond) {
    clockSecond = now.second;
    colonVisible = !colonVisible;
  }
  return now;
}

void drawClock() {
  // Read before the colon is tested, since this call may flip it.
  const platform::LocalTime now = readClock();
  drawTwoDigits(650, 50, now.hour);
  drawTwoDigits(700, 50, now.minute);
  if (colonVisible) {
    blitKeyed(688, 53, digits1Surface, {180, 28, 198, 56});
    blitKeyed(685, 50, digits1Surface, {180, 0, 198, 28});
  }
}

void drawPerformanceBar() {
  // Also keeps the division below from dividing by zero.
  if (game.performanceInterval <= 0) return;
  // The cast to double avoids integer division, and the result is cut down: 30 ticks of 60 give 63
  // of the 127 pixels.
  const int width = static_cast<int>(static_cast<double>(game.performanceTicks) / game.performanceInterval * 127.0);
  blitOpaque(643, 254, statSurface, {0, 0, width, 4});
}

void drawPerformanceGauge() {
  const float ratio = performanceRatio();
  // The same half-way limit by which checkPerformance chooses between a punishment piece and a
  // bomb.
  if (ratio < 0.5f)
    blitOpaque(620, 136, curBmp1Surface, {0, 0, 86, 102});
  else
    blitOpaque(716, 143, curBmp2Surface, {0, 0, 78, 88});
  // performanceRatio stays within 0 to 1, so the marker moves from x = 640 to 750, with 695 at one
  // half. It is drawn last to lie over the gauge.
  blitKeyed(static_cast<int>(640.0f + 110.0f * ratio), 120, curSurface, {0, 0, 30, 30});
}

void drawMusicButtons() {
  struct Button {
    platform::DisplaySurface* surface;
    MusicButton id;
    int x;
  };
  // Play must come after stop: both stand at x = 685, and the later opaque blit covers the earlier
  // one. The array is rebuilt on each call, so it holds the current surfaces.
  const Button buttons[] = {
      {button1Surface, PreviousButton, 645},
      {button2Surface, NextButton, 725},
      {button3Surface, StopButton, 685},
      {button4Surface, PlayButton, 685},
  };
  for (const Button& b : buttons) {
    if (b.id == PlayButton && !music.musicStopped) continue;  // play covers stop only while stopped
    const int top = menu.musicButton == b.id ? 26 : 0;
    blitOpaque(b.x, 530, b.surface, {0, top, 26, top + 26});
  }
}

void drawInfoPanel() {
  TextGroup text;
  if (!text) return;

  const Placed headings[] = {{650, 315, "Game info:"}, {650, 440, "Music info:"}};
  shadowed(text, fontUnderlined, headings, 2, headingColour);

  const bool fps = menu.showFps;
  // Six slots are exactly enough for every label with the FPS line shown; a new label needs a
  // larger array.
  Placed labels[6];
  int labelCount = 0;
  labels[labelCount++] = {630, 350, "Difficulty:"};
  labels[labelCount++] = {630, 370, "Your place: "};
  if (fps) labels[labelCount++] = {630, 390, "FPS: "};
  labels[labelCount++] = {630, 470, "Type:"};
  labels[labelCount++] = {630, 490, "Artist:"};
  labels[labelCount++] = {630, 510, "Song:"};
  shadowed(text, fontSmall, labels, labelCount, labelColour);

  // Declared out here because values keeps pointers into these buffers until the last shadowed
  // call.
  char place[16], framesPerSecond[16], track[24];
  std::snprintf(place, sizeof place, "%d", highScorePlace(game.score.get()));
  std::snprintf(framesPerSecond, sizeof framesPerSecond, "%d", loop.framesPerSecond);
  Placed values[6];
  int count = 0;
  if (game.difficulty >= 0 && game.difficulty < difficultyCount)
    values[count++] = {710, 350, difficultyNames[game.difficulty]};
  values[count++] = {730, 370, place};
  if (fps) values[count++] = {690, 390, framesPerSecond};
  // A CD has a type and a track number but no artist, so that label stands alone; any other source
  // than CD or MIDI leaves all three without values.
  if (music.musicSource == CdSource) {
    values[count++] = {690, 470, "CD"};
    std::snprintf(track, sizeof track, "Track %d", music.currentTrack);
    values[count++] = {680, 510, track};
  } else if (music.musicSource == MidiSource) {
    values[count++] = {680, 470, "MIDI"};
    // Checked because the track indexes trackTable; outside the range only the type is shown.
    if (music.currentTrack >= 0 && music.currentTrack < midiTrackCount) {
      const MusicTrack& t = trackTable[music.currentTrack];
      values[count++] = {680, 490, t.artist};
      values[count++] = {680, 510, t.title};
    }
  }
  shadowed(text, fontBoldItalic, values, count, valueColour);
}

void drawPauseOverlay() {
  TextGroup text;
  if (!text) return;
  const Placed pause[] = {{432, 54, "Pause"}};
  shadowed(text, fontLarge, pause, 1, labelColour);
  // The hint belongs to the main page alone; on the other pages just the heading is drawn.
  if (menu.menuPage == MainMenu) {
    const Placed hint[] = {{347, 434, "Press Esc or right mouse button"}, {387, 454, "to resume game"}};
    shadowed(text, fontSmall, hint, 2, labelColour);
  }
}
