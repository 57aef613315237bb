// Track 5: "Greensleeves" (traditional English), a ballad in A minor in slow
// three: flute over nylon-guitar arpeggios, then violin with the flute a third
// above and a soft choir. Ends on the open A that the pick-up leads out of.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
// Sixteen bars of three beats. The A4 closing bar eight is a pick-up into the repeated phrase,
// while the last two bars just hold A4, because the refrain enters on its downbeat.
constexpr const char* kVerse =
    "C5/h D5/q | E5/q. F5/e E5/q | D5/h B4/q | G4/q. A4/e B4/q | C5/h A4/q | A4/q. G#4/e A4/q | B4/h G#4/q | "
    "E4/h A4/q | C5/h D5/q | E5/q. F5/e E5/q | D5/h B4/q | G4/q. A4/e B4/q | C5/q. B4/e A4/q | "
    "G#4/q. F#4/e G#4/q | A4/h. | A4/h. |";
// Also sixteen bars, but the final bar is split into A4/h A4/q, so its last beat serves as a
// pick-up to whatever follows the refrain.
constexpr const char* kRefrain =
    "G5/h. | G5/q. F#5/e E5/q | D5/h B4/q | G4/q. A4/e B4/q | C5/h A4/q | A4/q. G#4/e A4/q | B4/h G#4/q | "
    "E4/h. | G5/h. | G5/q. F#5/e E5/q | D5/h B4/q | G4/q. A4/e B4/q | C5/q. B4/e A4/q | "
    "G#4/q. F#4/e G#4/q | A4/h. | A4/h A4/q |";
constexpr const char* kVerseChords = "Am | C | G | Em | Am | F | E | E | Am | C | G | Em | Am | E | Am | Am";
// Differs from the verse chords only in bars 1, 2, 9 and 10, where C and G replace Am and C. Both
// lists must stay at sixteen bars to match their melodies.
constexpr const char* kRefrainChords = "C | G | G | Em | Am | F | E | E | C | G | G | Em | Am | E | Am | Am";
// Six tokens for the six eighths of a bar, climbing from the root to the tenth and back down.
constexpr const char* kArpeggio = "R 5 8 10 8 5";
}  // namespace

Song composeGreensleeves() {
  Song s("Greensleeves", 3, 4, 120, 0, true);
  s.part("Flute", 0, gm::Flute).vol(112).panned(60).wet(60).articulate(0.95);
  s.part("Violin", 1, gm::Violin).vol(110).panned(72).wet(65).articulate(0.97);
  s.part("Guitar", 2, gm::NylonGuitar).vol(84).panned(40).wet(50);
  s.part("Harp", 3, gm::Harp).vol(70).panned(88).wet(60);
  s.part("Cello", 4, gm::Cello).vol(78).panned(50).wet(55).articulate(0.98);
  s.part("Choir", 5, gm::ChoirAahs).vol(56).panned(64).wet(80);
  s.part("Bass", 6, gm::FretlessBass).vol(84).panned(64).wet(40);
  s.drums("Percussion").vol(66).wet(50);

  // Bar 0-3 intro, bar 4 holds the pick-up; verse/refrain pairs of 16 bars each.
  const Tick intro = 0, pickup = s.bar(4), v1 = s.bar(5), r1 = s.bar(21), v2 = s.bar(37), r2 = s.bar(53),
             outro = s.bar(69), end = s.bar(72);

  // The choir flag adds the pad from the second verse on. It sits 20 below the other parts, so a
  // vel of 78 gives the choir 58.
  auto band = [&](Tick at, const char* chords, int vel, bool choir) {
    const auto spans = s.chords(at, chords);
    s.figure("Guitar", spans, "xoxoxo", kArpeggio, 45, vel);
    s.figure("Bass", spans, "x.....", "R", 33, vel);
    if (choir) s.pad("Choir", spans, 60, vel - 20);
  };
  auto percussion = [&](Tick at, int bars, int vel) {
    // Six steps make a bar, so steps 0, 2 and 4 are the three beats. The conga rows are two bars
    // long and the tambourine row one; sixteen bars therefore hold eight complete conga cycles.
    s.drumGrid("Percussion", at, bars,
               {{gm::LowConga, "x.....|x...o."}, {gm::MuteConga, "....o.|..o..."}, {gm::Tambourine, "..o.o."}}, vel);
  };

  // Five chords, not four: the second E carries the accompaniment through bar 4, under the flute's
  // pick-up.
  band(intro, "Am | G | F | E | E", 70, false);
  // The harp gets only four bars and is silent in the pick-up bar.
  s.figure("Harp", s.chords(intro, "Am | G | F | E"), "xxxxxx", "R 5 8 10 12 10", 57, 60);
  // The half rest places A4 on beat three, one beat before v1. Without it the note would sound at
  // the start of bar 4.
  s.play("Flute", pickup, "mp r/h A4/q |");

  s.play("Flute", v1, std::string("mp ") + kVerse);
  band(v1, kVerseChords, 72, false);
  s.play("Flute", r1, std::string("mf ") + kRefrain);
  // One dotted half per bar, chosen from the chord of that bar: E3 is the third of C, D3 the fifth
  // of G.
  s.play("Cello", r1,
         "mp E3/h. | D3/h. | B2/h. | E3/h. | A2/h. | F2/h. | E2/h. | E2/h. | "
         "E3/h. | D3/h. | B2/h. | G2/h. | A2/h. | E2/h. | A2/h. | A2/h. |");
  band(r1, kRefrainChords, 76, false);
  percussion(r1, 16, 64);

  s.play("Violin", v2, std::string("mf ") + kVerse);
  s.harmony("Flute", "Violin", s.chords(v2, kVerseChords), 2, 18);
  band(v2, kVerseChords, 78, true);
  s.figure("Harp", s.chords(v2, kVerseChords), "xxxxxx", "R 5 8 10 12 10", 57, 56);
  percussion(v2, 16, 66);
  s.play("Violin", r2, std::string("f ") + kRefrain);
  s.harmony("Flute", "Violin", s.chords(r2, kRefrainChords), 2, 16);
  // This line starts lower than in the first refrain: C3 B2 G2 in place of E3 D3 B2, so the C
  // chord now has its root here. Only bars 1 to 3 and 9 to 12 differ.
  s.play("Cello", r2,
         "mf C3/h. | B2/h. | G2/h. | E3/h. | A2/h. | F2/h. | E2/h. | E2/h. | "
         "C3/h. | B2/h. | G2/h. | E3/h. | A2/h. | E2/h. | A2/h. | A2/h. |");
  band(r2, kRefrainChords, 80, true);
  percussion(r2, 16, 70);

  // Outro: the last A rings over harp arpeggios and fades towards the pick-up.
  s.play("Flute", outro, "mp A4/h. | E5/h. | A4/h. |");
  band(outro, "Am | Am | Am", 66, true);
  s.figure("Harp", s.chords(outro, "Am | Am | Am"), "xxxxxx", "R 5 8 10 12 10", 57, 52);
  // These are the five parts that play in the outro. The fade ends a beat before the loop point,
  // so it takes eight of the nine beats.
  for (const char* p : {"Flute", "Guitar", "Harp", "Choir", "Bass"}) s.expression(p, outro, end - s.beat(1), 127, 70);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
