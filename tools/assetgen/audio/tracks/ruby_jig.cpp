// Track 8: "Ruby Jig", a lively jig in A major in 6/8 (116 dotted-quarter
// beats a minute): fiddle, then tin whistle with the fiddle in harmony, then
// both with accordion. Guitar strums, bass and a bodhran-like hand drum.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
// Each bar adds up to six eighths: D5/e F#5 A5 F#5/q E5/e is 3 + 2 + 1.
constexpr const char* kPartA =
    "A4/e C#5 E5 A5 E5 C#5 | D5/e F#5 A5 F#5/q E5/e | C#5/e E5 A5 C#6 B5 A5 | B5/e G#5 E5 E5/q. | "
    "A4/e C#5 E5 A5 E5 C#5 | D5/e F#5 A5 B5/q A5/e | G#5/e E5 B4 E5 F#5 G#5 | A5/q. A4/q. |";
// The last bar runs down A5 E5 C#5, which leads on into the repeat or the next pass.
constexpr const char* kPartB =
    "F#5/e A5 F#5 D5/q F#5/e | E5/e A5 E5 C#5/q E5/e | F#5/e A5 B5 A5 F#5 D5 | E5/q. E5/e F#5 G#5 | "
    "A5/e C#6 A5 F#5/q A5/e | F#5/e D5 F#5 A5/q F#5/e | E5/e G#5 B5 E6 D6 B5 | A5/q. A5/e E5 C#5 |";
constexpr const char* kChordsA = "A | D | A | E | A | D | E | A";
constexpr const char* kChordsB = "D | A | D | E | F#m | D | E | A";

// Each part is played twice, giving 4 x 8 = 32 bars. The parts already end in a bar line, so a
// space is enough to join them.
std::string tune() { return std::string(kPartA) + " " + kPartA + " " + kPartB + " " + kPartB; }
// Same order as the tune. The chord strings have no closing bar line, so one is added at each
// joint; otherwise the last chord of one part would share a bar with the first of the next.
std::string tuneChords() { return std::string(kChordsA) + " | " + kChordsA + " | " + kChordsB + " | " + kChordsB; }
}  // namespace

Song composeRubyJig() {
  // Tempo is counted in quarters: 116 dotted quarters a minute x 1.5 = 174.
  Song s("Ruby Jig", 6, 8, 174, 3, false);
  s.part("Fiddle", 0, gm::Fiddle).vol(127).panned(56).wet(45).articulate(0.85);
  s.part("Whistle", 1, gm::Whistle).vol(80).panned(76).wet(50).articulate(0.85);
  s.part("Accordion", 2, gm::Accordion).vol(70).panned(40).wet(45);
  s.part("Guitar", 3, gm::SteelGuitar).vol(66).panned(30).wet(40).articulate(0.6);
  s.part("Bass", 4, gm::AcousticBass).vol(80).panned(64).wet(25).articulate(0.7);
  s.drums("Drums").vol(76).wet(35);

  // Each pass spans the 32 bars of the full tune, between a four-bar intro and a two-bar tag.
  const Tick intro = 0, pass1 = s.bar(4), pass2 = s.bar(36), pass3 = s.bar(68), tag = s.bar(100), end = s.bar(102);

  // Takes a std::string because the passes hand over the temporary built by tuneChords(), while
  // the intro and tag use plain literals.
  auto band = [&](Tick at, const std::string& chords, int vel) {
    const auto spans = s.chords(at, chords);
    s.comp("Guitar", spans, "x.xx.x", 60, vel - 8, 4);
    // Two hits per bar, on steps 0 and 3, which are the two dotted-quarter beats of 6/8.
    s.figure("Bass", spans, "x..x..", "R 5-", 40, vel + 4);
  };
  auto drum = [&](Tick at, int bars, int vel) {
    // The muted conga row is two bars long against one-bar rows for the others, so an even bar
    // count finishes its cycle.
    s.drumGrid("Drums", at, bars,
               {{gm::LowConga, "X.ox.o"}, {gm::MuteConga, ".o..o.|.o..oo"}, {gm::Tambourine, "...x.."}}, vel);
  };

  band(intro, "A | D | E | E", 76);
  // Drums stay out of the first two bars and enter halfway through the intro.
  drum(intro + s.bar(2), 2, 70);

  s.play("Fiddle", pass1, "mf " + tune());
  band(pass1, tuneChords(), 80);
  drum(pass1, 32, 72);

  s.play("Whistle", pass2, "mf " + tune());
  // The fiddle has no line of its own in this pass; it shadows the whistle a third below.
  s.harmony("Fiddle", "Whistle", s.chords(pass2, tuneChords()), -2, 16);
  band(pass2, tuneChords(), 82);
  drum(pass2, 32, 76);

  s.play("Fiddle", pass3, "f " + tune());
  s.play("Whistle", pass3, "mf " + tune());
  // The accordion plays only in this last pass, marking the two main beats.
  s.comp("Accordion", s.chords(pass3, tuneChords()), "x..x..", 62, 70, 3);
  band(pass3, tuneChords(), 86);
  drum(pass3, 32, 80);

  // Tag: two bars on the dominant, then round again.
  s.play("Fiddle", tag, "mf E5/e G#5 B5 E6/q. | D6/e B5 G#5 E5/q. |");
  // E7 in the second bar matches the D6 in the fiddle, its seventh, which pulls back towards the A
  // chord at the start.
  band(tag, "E | E7", 78);
  drum(tag, 2, 72);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
