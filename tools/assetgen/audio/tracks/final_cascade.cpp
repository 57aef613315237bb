// Track 9: "Final Cascade", the fast finale: E major at 176 bpm, brass-and-lead
// melody over pick bass in eighths and a driving beat with sixteenth hats, a
// synth solo over the verse chords, and a last chorus with everything doubled.
// The tag turns on A and B so the loop runs straight back into E.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
// Eight bars, one per cell between the bar lines; the seventh is shared by A and B, two beats
// each. kThemeA and kSolo are also eight bars long, so this progression fits under both.
constexpr const char* kChordsA = "E | B/D# | C#m | A | E | B7 | A B | E";
constexpr const char* kChordsB = "C#m | G#m | A | B | C#m | G#m | A | B7";
// A length such as /e carries over to the notes after it until another is given. Bar one is four
// eighths and two quarters, 4 x 0.5 + 2 = 4 beats, and every bar has to add up to four. The
// closing B4 is a pick-up into the next section.
constexpr const char* kThemeA =
    "B4/e E5 G#5 B5 A5/q G#5 | F#5/q. D#5/e B4/h | C#5/e E5 G#5 C#6 B5/q G#5 | A5/h. r/q | "
    "G#5/e A5 B5/q E5 G#5 | F#5/e G#5 A5/q D#5 F#5 | E5/q C#5 D#5 F#5 | E5/h. B4/q |";
constexpr const char* kThemeB =
    "E5/q. C#5/e G#5/h | D#5/q. B4/e F#5/h | E5/e F#5 G#5 A5 C#6/q B5 | B5/h F#5 | "
    "G#5/q. E5/e C#6/q B5 | B5/q. G#5/e D#6/q C#6 | C#6/e B5 A5 G#5 F#5/q E5 | D#5/q F#5 A5 B5 |";
constexpr const char* kSolo =
    "E5/s F#5 G#5 B5 E6/e B5 G#5/e E5 B4/q | D#5/s F#5 B5 D#6 F#6/q D#6/e B5 F#5/q | "
    "C#5/s E5 G#5 C#6 E6/e C#6 B5/e G#5 E5/q | A5/e C#6 E6 C#6 A5/q E5 | "
    "G#5/e B5 E6 B5 G#5/q E5 | F#5/e A5 B5 D#6 F#6/q D#6 | E6/e C#6 A5 C#6 D#6 B5 F#5 D#5 | E5/h. B4/q |";

// Fills exactly the given number of bars, whether or not the last one is a fill. With bars = 8 and
// fill set, the groove covers seven bars and the fill starts at at + s.bar(7).
void drive(Song& s, Tick at, int bars, int vel, bool fill) {
  const int groove = fill ? bars - 1 : bars;
  s.drumGrid("Drums", at, groove,
             {{gm::Kick, "x.x...x.x.x...x."}, {gm::Snare, "....x.......x..."}, {gm::ClosedHat, "xoxoxoxoxoxoxoxo"}},
             vel);
  if (fill)
    s.drumGrid("Drums", at + s.bar(groove), 1,
               {{gm::Kick, "x.x...x........."},
                {gm::Snare, "....x...xxxx...."},
                {gm::HighTom, "............xx.."},
                {gm::LowTom, "..............xX"},
                {gm::ClosedHat, "xoxoxoxo........"}},
               vel);
}
}  // namespace

Song composeFinalCascade() {
  Song s("Final Cascade", 4, 4, 176, 4, false);
  s.part("Lead", 0, gm::Brass).vol(108).panned(64).wet(40).articulate(0.85);
  s.part("Synth", 1, gm::SawLead).vol(70).panned(72).wet(45, 40).articulate(0.85);
  s.part("Counter", 2, gm::SquareLead).vol(46).panned(44).wet(45, 30);
  s.part("Guitar", 3, gm::OverdriveGuitar).vol(70).panned(30).wet(30).articulate(0.5);
  s.part("Strings", 4, gm::Strings).vol(62).panned(90).wet(60);
  s.part("Bass", 5, gm::PickBass).vol(82).panned(64).wet(15).articulate(0.7);
  s.drums("Drums", gm::PowerKit).vol(80).wet(30);

  // Sections are eight bars long, apart from the four-bar intro and tag. The starts are absolute,
  // so lengthening one section means moving every later one. The 64 bars hold 256 beats, about 87
  // seconds at 176 bpm.
  const Tick intro = 0, a1 = s.bar(4), a2 = s.bar(12), b1 = s.bar(20), a3 = s.bar(28), solo = s.bar(36), b2 = s.bar(44),
             a4 = s.bar(52), tag = s.bar(60), end = s.bar(64);

  // The chords are placed once and the spans shared, so bass, guitar and strings follow the same
  // changes. Levels hang on vel: 84 gives bass 90, guitar 74 and strings 54.
  auto band = [&](Tick at, const char* chords, int vel) {
    const auto spans = s.chords(at, chords);
    s.figure("Bass", spans, "xxxxxxxx", "R R R R R R 8 R", 40, vel + 6);
    // The hits fall on steps 0, 3, 6, 10 and 12 of sixteen, pushing against the even eighths of
    // the bass.
    s.comp("Guitar", spans, "x..x..x...x.x...", 58, vel - 10, 3);
    s.pad("Strings", spans, 66, vel - 30, 4);
  };
  // The drive pattern has no crash row, so the accent is laid over its first bar as a separate
  // one-bar grid.
  auto crash = [&](Tick at, int vel) { s.drumGrid("Drums", at, 1, {{gm::Crash, "x..............."}}, vel); };

  // Intro: bass and guitar on E, drums entering with a fill.
  band(intro, "E | E | A | B", 84);
  s.drumGrid("Drums", intro, 2, {{gm::Kick, "x...x...x...x..."}, {gm::ClosedHat, "x.x.x.x.x.x.x.x."}}, 80);
  // Two bars with a fill means one bar of groove in bar 2 and the fill in bar 3, ending right
  // where a1 starts.
  drive(s, intro + s.bar(2), 2, 86, true);

  s.play("Lead", a1, std::string("f ") + kThemeA);
  band(a1, kChordsA, 88);
  crash(a1, 98);
  drive(s, a1, 8, 90, true);

  s.play("Lead", a2, std::string("f ") + kThemeA);
  // The harmony call is given no notes, only the name of the part to follow, so the Lead line for
  // this section is written first. The -2 puts Counter a third below.
  s.harmony("Counter", "Lead", s.chords(a2, kChordsA), -2, 16);
  band(a2, kChordsA, 90);
  drive(s, a2, 8, 92, true);

  s.play("Lead", b1, std::string("f ") + kThemeB);
  band(b1, kChordsB, 90);
  crash(b1, 100);
  drive(s, b1, 8, 92, true);

  s.play("Lead", a3, std::string("ff ") + kThemeA);
  s.harmony("Counter", "Lead", s.chords(a3, kChordsA), -2, 14);
  band(a3, kChordsA, 92);
  crash(a3, 102);
  drive(s, a3, 8, 94, true);

  s.play("Synth", solo, std::string("f ") + kSolo);
  band(solo, kChordsA, 90);
  crash(solo, 100);
  drive(s, solo, 8, 94, true);

  s.play("Lead", b2, std::string("ff ") + kThemeB);
  s.harmony("Counter", "Lead", s.chords(b2, kChordsB), -2, 14);
  band(b2, kChordsB, 94);
  crash(b2, 104);
  drive(s, b2, 8, 96, true);

  s.play("Lead", a4, std::string("ff ") + kThemeA);
  // The range stops at the tag, so Synth joins Lead an octave (12 semitones) up for this chorus
  // only.
  s.doubling("Synth", "Lead", a4, tag, 12, 26);
  s.harmony("Counter", "Lead", s.chords(a4, kChordsA), -2, 12);
  band(a4, kChordsA, 96);
  crash(a4, 106);
  drive(s, a4, 8, 98, true);

  // The closing quarter rest completes the fourth bar and leaves a beat of air before the loop
  // point.
  s.play("Lead", tag, "f C#5/h E5 | D#5/h F#5 | E5/h A5 | B5/h. r/q |");
  band(tag, "A | B | A | B", 90);
  drive(s, tag, 4, 92, true);
  s.setMasterDb(-2.0);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
