// Track 2: Minuet in G (Christian Petzold, BWV Anh. 114), as a light waltz:
// pizzicato oom-pah-pah under flute, violin and clarinet, the last A in tutti.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
// Two eight-bar phrases that agree for six bars. The first then stops on A4 over D7, the second
// closes on G4, so a change to the shared bars belongs in both halves.
constexpr const char* kThemeA =
    "D5/q G4/e A4 B4 C5 | D5/q G4' G4' | E5/q C5/e D5 E5 F#5 | G5/q G4' G4' | "
    "C5/q D5/e C5 B4 A4 | B4/q C5/e B4 A4 G4 | F#4/q G4/e A4 B4 G4 | A4/h. | "
    "D5/q G4/e A4 B4 C5 | D5/q G4' G4' | E5/q C5/e D5 E5 F#5 | G5/q G4' G4' | "
    "C5/q D5/e C5 B4 A4 | B4/q C5/e B4 A4 G4 | A4/q B4/e A4 G4 F#4 | G4/h. |";
// The C sharps in the first half lead to a close on D in bar 8; the second half returns to G.
constexpr const char* kThemeB =
    "B5/q G5/e A5 B5 G5 | A5/q D5/e E5 F#5 D5 | G5/q E5/e F#5 G5 D5 | C#5/q B4/e C#5 A4/q | "
    "A4/e B4 C#5 D5 E5 F#5 | G5/q F#5 E5 | F#5/q A4 C#5 | D5/h. | "
    "D5/q G4/e F#4 G4/q | E5/q G4/e F#4 G4/q | D5/q C5 B4 | A4/e G4 F#4 G4 A4/q | "
    "D4/e E4 F#4 G4 A4 B4 | C5/q B4 A4 | B4/e D5 G4/q F#4 | G4/h. |";
constexpr const char* kChordsA = "G | G | C | G | C | G | D7 | D | G | G | C | G | Am | G | D7 | G";
// A dot holds the previous chord for one more beat. In "F#m . A7" the A7 enters on beat three,
// exactly where the melody reaches C#5, its third; "G . D7" does the same for the F#4 in bar 15.
constexpr const char* kChordsB = "G | D | Em | A | D | Em | F#m . A7 | D | G | C | G | D7 | G | Am | G . D7 | G";
}  // namespace

Song composeMinuetInG() {
  Song s("Minuet in G", 3, 4, 138, 1, false);
  s.part("Flute", 0, gm::Flute).vol(112).panned(58).wet(50).articulate(0.9);
  s.part("Violin", 1, gm::Violin).vol(104).panned(70).wet(55);
  s.part("Clarinet", 2, gm::Clarinet).vol(84).panned(44).wet(45);
  s.part("Glockenspiel", 3, gm::Glockenspiel).vol(62).panned(84).wet(60);
  s.part("Pizzicato", 4, gm::Pizzicato).vol(82).panned(80).wet(45);
  s.part("Harp", 5, gm::Harp).vol(76).panned(36).wet(55);
  s.part("Bass", 6, gm::AcousticBass).vol(92).panned(64).wet(30).articulate(0.7);
  s.part("Strings", 7, gm::SlowStrings).vol(60).panned(64).wet(70);
  s.drums("Percussion").vol(58).wet(40);

  // After a four-bar intro come five sections of sixteen bars, the length of each theme and chord
  // list. The 84 bars hold 252 beats, close to 110 seconds at 138 bpm.
  const Tick intro = 0, a1 = s.bar(4), a2 = s.bar(20), b1 = s.bar(36), b2 = s.bar(52), a3 = s.bar(68), end = s.bar(84);

  // Bass on beat one and pizzicato on two and three together make the waltz figure. The full flag
  // adds a string pad 22 below vel, so 80 gives 58.
  auto accompany = [&](Tick at, const char* chords, int vel, bool full) {
    const auto spans = s.chords(at, chords);
    s.figure("Bass", spans, "x..", "R", 40, vel + 6);
    s.comp("Pizzicato", spans, ".xx", 62, vel - 8);
    if (full) s.pad("Strings", spans, 60, vel - 22);
  };
  auto percussion = [&](Tick at, int bars, int vel) {
    // Three steps per bar here, one for each beat. The triangle row is four bars long and struck
    // once, so in a sixteen-bar section it sounds in bars 0, 4, 8 and 12.
    s.drumGrid("Percussion", at, bars,
               {{gm::Kick, "x.."}, {gm::ClosedHat, ".oo"}, {gm::OpenTriangle, "o..|...|...|..."}}, vel);
  };

  // Intro: harp arpeggios over the waltz figure.
  {
    // The intro writes its own figures because the accompaniment helper has no harp; the braces
    // keep this spans local to the intro.
    const auto spans = s.chords(intro, "G | C | G | D7");
    s.figure("Harp", spans, "xxxxxx", "R 3 5 8 5 3", 55, 70);
    s.figure("Bass", spans, "x..", "R", 40, 80);
    s.comp("Pizzicato", spans, ".xx", 62, 64);
    s.expression("Harp", intro, a1, 70, 110);
  }
  // A: flute alone, then violin with the clarinet a third below.
  s.play("Flute", a1, std::string("mf ") + kThemeA);
  accompany(a1, kChordsA, 76, false);
  s.play("Violin", a2, std::string("mf ") + kThemeA);
  // Clarinet is derived from the Violin part, so the violin line has to be in place first.
  s.harmony("Clarinet", "Violin", s.chords(a2, kChordsA), -2, 14);
  accompany(a2, kChordsA, 80, true);
  percussion(a2, 16, 60);
  // B: the clarinet leads, then flute and violin in unison with harp arpeggios.
  s.play("Clarinet", b1, std::string("mf ") + kThemeB);
  accompany(b1, kChordsB, 78, true);
  percussion(b1, 16, 58);
  s.play("Flute", b2, std::string("f ") + kThemeB);
  // The same notes as the flute but marked mf against its f, so the violin thickens the unison
  // without leading it.
  s.play("Violin", b2, std::string("mf ") + kThemeB);
  s.figure("Harp", s.chords(b2, kChordsB), "xxxxxx", "R 3 5 8 5 3", 55, 62);
  accompany(b2, kChordsB, 82, true);
  percussion(b2, 16, 64);
  // Last A in tutti, glockenspiel an octave up, easing off in the final bars.
  s.play("Flute", a3, std::string("f ") + kThemeA);
  s.play("Violin", a3, std::string("mf ") + kThemeA);
  // Flute and violin share the theme here, and the clarinet follows the flute. The order of play
  // before harmony and doubling must be kept.
  s.harmony("Clarinet", "Flute", s.chords(a3, kChordsA), -2, 18);
  s.doubling("Glockenspiel", "Flute", a3, end, 12, 20);
  accompany(a3, kChordsA, 84, true);
  percussion(a3, 16, 66);
  // A single crash on the first downbeat, laid over the percussion pattern, which has no crash
  // row.
  s.drumGrid("Percussion", a3, 1, {{gm::Crash, "o.."}}, 70);
  // Covers the last four bars, 80 to 84, easing only to 100, so the ending relaxes without fading
  // out.
  for (const char* p : {"Flute", "Violin", "Clarinet", "Strings"}) s.expression(p, s.bar(80), end, 127, 100);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
