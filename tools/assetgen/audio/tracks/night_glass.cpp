// Track 0: "Night Glass", the opener. A bright pop-rock tune in D major at
// 140 bpm: square lead over electric-piano arpeggios, eighth-note bass and a
// straight rock beat. The closing tag sits on A so the loop falls back into D.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
// The seventh bar gives two beats each to Em7 and A7, and the eighth resolves to D. The breakdown
// uses the same list.
constexpr const char* kChordsA = "D | A/C# | Bm | G | Em | A | Em7 A7 | D";
constexpr const char* kThemeA =
    "A4/e D5 F#5/q E5/e D5 E5/q | C#5/q. A4/e E5/h | D5/e F#5 B5/q A5/e F#5 D5/q | E5/h. r/q | "
    "G5/e F#5 E5/q B4 E5 | C#5/e D5 E5/q A5 G5 | F#5/q E5 D5 C#5 | D5/h. r/q |";
// The first six bars repeat kThemeA note for note, so edit both together. Only the ending differs:
// bar seven dips to A4, and the last D5 is a whole note instead of three beats and a rest.
constexpr const char* kThemeA2 =
    "A4/e D5 F#5/q E5/e D5 E5/q | C#5/q. A4/e E5/h | D5/e F#5 B5/q A5/e F#5 D5/q | E5/h. r/q | "
    "G5/e F#5 E5/q B4 E5 | C#5/e D5 E5/q A5 G5 | F#5/q E5/e D5 E5/q A4 | D5/w |";
// Ends on A7, the dominant, so the D that opens the next verse resolves it.
constexpr const char* kChordsB = "Bm | G | D | A | Bm | G | Em | A7";
constexpr const char* kThemeB =
    "B5/q. A5/e F#5/h | G5/q. F#5/e D5/h | F#5/q. E5/e D5/q A4 | E5/w | "
    "B5/q. A5/e F#5/q D6 | B5/q. A5/e G5/h | G5/e F#5 E5 F#5 G5/q B5 | A5/h C#5/q E5 |";

// The fill replaces the last bar rather than adding one. A call with bars = 4 gives three bars of
// groove and a fill starting at at + s.bar(3), so sections keep their length.
void rockBeat(Song& s, Tick at, int bars, int vel, bool fillAtEnd) {
  const int groove = fillAtEnd ? bars - 1 : bars;
  s.drumGrid("Drums", at, groove,
             {{gm::Kick, "x.....x.x......."}, {gm::Snare, "....x.......x..."}, {gm::ClosedHat, "x.o.x.o.x.o.x.o."}},
             vel);
  // The first half of the bar keeps the groove's kick, snare and hat. From step 8 the hat stops
  // and four sixteenths each go to the snare and then to the toms, high before low.
  if (fillAtEnd)
    s.drumGrid("Drums", at + s.bar(groove), 1,
               {{gm::Kick, "x.....x.x......."},
                {gm::Snare, "....x...xoxo...."},
                {gm::HighTom, "............xo.."},
                {gm::LowTom, "..............xX"},
                {gm::ClosedHat, "x.o.x.o........."}},
               vel);
}
}  // namespace

Song composeNightGlass() {
  // The 2 is the number of sharps in the key signature and false stands for a major key.
  Song s("Night Glass", 4, 4, 140, 2, false);
  s.part("Lead", 0, gm::SquareLead).vol(64).panned(64).wet(45, 40).articulate(0.88);
  s.part("Harmony", 1, gm::Brass).vol(72).panned(44).wet(50);
  s.part("Keys", 2, gm::ElectricPiano).vol(74).panned(84).wet(50, 30).articulate(0.8);
  s.part("Pad", 3, gm::WarmPad).vol(58).panned(64).wet(70);
  s.part("Bells", 4, gm::Vibraphone).vol(90).panned(70).wet(60);
  s.part("Bass", 5, gm::FingerBass).vol(98).panned(64).wet(20).articulate(0.8);
  s.drums("Drums").vol(90).wet(30);

  // The intro and tag take four bars and the other sections eight. In total 56 bars, or 224 beats,
  // last 96 seconds at 140 bpm.
  const Tick intro = 0, a1 = s.bar(4), a2 = s.bar(12), b1 = s.bar(20), a3 = s.bar(28), c1 = s.bar(36), a4 = s.bar(44),
             tag = s.bar(52), end = s.bar(56);

  // All three parts share one set of chord spans, and their levels are offsets from vel: at 86 the
  // bass gets 94, the keys 72 and the pad 56.
  auto band = [&](Tick at, const char* chords, int vel, bool pad) {
    const auto spans = s.chords(at, chords);
    s.figure("Bass", spans, "xoxoxoxo", "R R R R R R 5 8", 38, vel + 8);
    // Eight tokens for eight eighths, rising to the tenth and falling back; the 9 adds a note
    // outside the plain triad.
    s.figure("Keys", spans, "xoxoxoxo", "R 5 8 9 10 9 8 5", 50, vel - 14);
    if (pad) s.pad("Pad", spans, 62, vel - 30);
  };

  // Intro: bass and arpeggios over the first half of the verse chords, drums in bar 3.
  band(intro, "D | A/C# | Bm | G A", 84, true);
  s.drumGrid("Drums", intro, 2, {{gm::ClosedHat, "x.x.x.x.x.x.x.x."}}, 70);
  // Bar 2 is groove and bar 3 the fill, which leads into the first verse.
  rockBeat(s, intro + s.bar(2), 2, 84, true);

  s.play("Lead", a1, std::string("mf ") + kThemeA);
  band(a1, kChordsA, 86, true);
  s.drumGrid("Drums", a1, 1, {{gm::Crash, "x..............."}}, 92);
  rockBeat(s, a1, 8, 88, true);

  s.play("Lead", a2, std::string("mf ") + kThemeA2);
  // Harmony follows what Lead plays in this section, a third below, so it comes after the play
  // call.
  s.harmony("Harmony", "Lead", s.chords(a2, kChordsA), -2, 20);
  band(a2, kChordsA, 88, true);
  rockBeat(s, a2, 8, 90, true);

  s.play("Lead", b1, std::string("f ") + kThemeB);
  band(b1, kChordsB, 90, true);
  s.drumGrid("Drums", b1, 1, {{gm::Crash, "x..............."}}, 96);
  rockBeat(s, b1, 8, 92, true);

  // This ending is used because its whole-note D5 sustains right up to the breakdown, where Lead
  // drops out.
  s.play("Lead", a3, std::string("f ") + kThemeA2);
  band(a3, kChordsA, 90, true);
  s.drumGrid("Drums", a3, 1, {{gm::Crash, "x..............."}}, 96);
  rockBeat(s, a3, 8, 92, true);

  // Breakdown: the theme on vibraphone over pad and half-time drums.
  s.play("Bells", c1, std::string("mf ") + kThemeA);
  {
    // The band helper has fixed eighth-note patterns, so the breakdown writes its thinner versions
    // directly: bass with one hit in the grid and keys in quarters.
    const auto spans = s.chords(c1, kChordsA);
    s.pad("Pad", spans, 62, 64);
    s.figure("Bass", spans, "x.......", "R", 38, 84);
    s.figure("Keys", spans, "x.x.x.x.", "R 5 8 9", 50, 62);
  }
  // Seven bars only; the eighth belongs to the snare build below, and together they reach a4.
  s.drumGrid("Drums", c1, 7,
             {{gm::Kick, "x.......x......."}, {gm::SideStick, "........x......."}, {gm::ClosedHat, "o.o.o.o.o.o.o.o."}},
             70);
  // Four eighths, then eight sixteenths: the stroke rate doubles halfway through the bar.
  s.drumGrid("Drums", c1 + s.bar(7), 1, {{gm::Snare, "x.x.x.x.xxxxXXXX"}}, 66);
  // The swell lasts just this one bar and reaches 127 at a4, so the chorus drums enter at full
  // expression.
  s.expression("Drums", c1 + s.bar(7), a4, 90, 127);

  s.play("Lead", a4, std::string("f ") + kThemeA);
  s.harmony("Harmony", "Lead", s.chords(a4, kChordsA), -2, 18);
  // Bells doubles Lead an octave up, limited to this chorus by the a4 and tag bounds.
  s.doubling("Bells", "Lead", a4, tag, 12, 34);
  band(a4, kChordsA, 92, true);
  s.drumGrid("Drums", a4, 1, {{gm::Crash, "x..............."}}, 100);
  rockBeat(s, a4, 8, 94, true);

  // Tag: G and A twice, ending on the dominant so the loop lands on D.
  s.play("Lead", tag, "mf B4/h. A4/q | C#5/w | D5/h. E5/q | A4/w |");
  band(tag, "G | A | G | A", 86, true);
  rockBeat(s, tag, 4, 86, true);
  s.setMasterDb(-1.0);
  // The loop point is the end of the four-bar tag, 52 + 4 = 56; the final A4 is held right up to
  // it.
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
