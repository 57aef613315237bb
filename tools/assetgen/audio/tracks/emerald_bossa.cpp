// Track 6: "Emerald Bossa", a bossa nova in A-flat at 126 bpm: flute melody in
// AABA form, nylon guitar on the bossa rhythm, root-fifth bass, side-stick
// clave and shaker; the second chorus hands the A sections to the vibraphone.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
constexpr const char* kChordsA = "Abmaj7 | Abmaj7 | Bbm7 | Eb7 | Bbm7 | Eb7 | Abmaj7 | Abmaj7";
constexpr const char* kChordsB = "Dbmaj7 | Dbmaj7 | Cm7 | F7 | Bbm7 | Eb7 | Abmaj7 | Eb7";
constexpr const char* kMelodyA =
    "C5/q. Eb5/e G5/h | F5/e G5 Eb5/q C5/h | Db5/q. F5/e Ab5/h | G5/e Ab5 F5/q Db5/h | "
    "Bb4/e C5 Db5 F5 Ab5/q. G5/e | G5/q F5 Eb5 Db5 | C5/h. Eb5/q | C5/h r/h |";
constexpr const char* kMelodyB =
    "F5/q. Ab5/e C6/h | Bb5/e C6 Ab5/q F5/h | Eb5/q. G5/e Bb5/h | A5/e Bb5 G5/q Eb5/h | "
    "Db5/q. F5/e Ab5/q G5 | G5/e F5 Eb5 Db5 C5/q Bb4 | C5/h. r/q | Bb4/e C5 Db5 Eb5 G5/q F5 |";

void groove(Song& s, Tick at, int bars, int vel) {
  s.drumGrid("Drums", at, bars,
             {{gm::SideStick, "x..x..x...x..x.."}, {gm::Kick, "x.....x.x.....x."}, {gm::Shaker, "xoooxoooxoooxooo"}},
             vel);
}
}  // namespace

Song composeEmeraldBossa() {
  Song s("Emerald Bossa", 4, 4, 126, -4, false);
  s.part("Flute", 0, gm::Flute).vol(112).panned(60).wet(55).articulate(0.92);
  s.part("Vibes", 1, gm::Vibraphone).vol(127).panned(74).wet(55);
  s.part("Guitar", 2, gm::NylonGuitar).vol(76).panned(40).wet(45).articulate(0.7);
  s.part("Pad", 3, gm::SlowStrings).vol(54).panned(64).wet(75);
  s.part("Bass", 4, gm::AcousticBass).vol(98).panned(64).wet(25).articulate(0.8);
  s.part("Keys", 5, gm::ElectricPiano).vol(66).panned(84).wet(50, 40).articulate(0.9);
  s.drums("Drums").vol(78).wet(35);

  const Tick intro = 0, chorus1 = s.bar(4), chorus2 = s.bar(36), outro = s.bar(68), end = s.bar(72);

  auto rhythm = [&](Tick at, const char* chords, int vel, bool pad) {
    const auto spans = s.chords(at, chords);
    s.comp("Guitar", spans, "x..x..x...x..x..", 60, vel - 6, 4);
    s.figure("Bass", spans, "x.....x.x.....x.", "R 5- R 5-", 36, vel + 6);
    if (pad) s.pad("Pad", spans, 64, vel - 30, 4);
  };

  rhythm(intro, "Abmaj7 | Dbmaj7 | Abmaj7 | Eb7", 76, false);
  s.figure("Keys", s.chords(intro, "Abmaj7 | Dbmaj7 | Abmaj7 | Eb7"), "x.x.x.x.", "R 3 5 7", 60, 64);
  groove(s, intro, 4, 70);

  // First chorus: flute throughout.
  const char* form[4][2] = {{kMelodyA, kChordsA}, {kMelodyA, kChordsA}, {kMelodyB, kChordsB}, {kMelodyA, kChordsA}};
  for (int k = 0; k < 4; ++k) {
    const Tick at = chorus1 + s.bar(8 * k);
    s.play("Flute", at, std::string("mf ") + form[k][0]);
    rhythm(at, form[k][1], 78, k >= 2);
    groove(s, at, 8, 72);
  }
  // Second chorus: vibraphone in the A sections, flute in the bridge and last A
  // with the electric piano answering a third below.
  for (int k = 0; k < 4; ++k) {
    const Tick at = chorus2 + s.bar(8 * k);
    const bool vibes = k < 2;
    s.play(vibes ? "Vibes" : "Flute", at, std::string("f ") + form[k][0]);
    if (!vibes) s.harmony("Keys", "Flute", s.chords(at, form[k][1]), -2, 18);
    rhythm(at, form[k][1], 80, true);
    groove(s, at, 8, 76);
  }
  // Outro: the intro chords again, ending on the dominant that leads to the top.
  rhythm(outro, "Abmaj7 | Dbmaj7 | Abmaj7 | Eb7", 72, true);
  s.play("Vibes", outro, "mp C5/h. Eb5/q | F5/h. Ab5/q | G5/w | G5/h F5/h |");
  groove(s, outro, 4, 66);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
