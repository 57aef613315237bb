// Track 1: "Ode to Joy" (Beethoven, Symphony No. 9, finale) as a brass-band
// march in B-flat at 112 bpm: trumpets lead, horns answer, tuba oom-pah, snare
// and bass drum; a softer trio in E-flat, then the full band returns.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
constexpr const char* kLineA1 = "D5/q D5 Eb5 F5 | F5 Eb5 D5 C5 | Bb4 Bb4 C5 D5 | D5/q. C5/e C5/h | ";
constexpr const char* kLineA2 = "D5/q D5 Eb5 F5 | F5 Eb5 D5 C5 | Bb4 Bb4 C5 D5 | C5/q. Bb4/e Bb4/h | ";
constexpr const char* kLineB = "C5/q C5 D5 Bb4 | C5/q D5/e Eb5 D5/q Bb4 | C5/q D5/e Eb5 D5/q C5 | Bb4/q C5 F4/h | ";
constexpr const char* kChordsA = "Bb | F7 | Bb | F | Bb | F7 | Bb | F Bb";
constexpr const char* kChordsB = "F Bb | F Bb | F Bb | C7 F | Bb | F7 | Bb | F Bb";

std::string verseA() { return std::string(kLineA1) + kLineA2; }
std::string verseB() { return std::string(kLineB) + kLineA2; }

void marchDrums(Song& s, Tick at, int bars, int vel) {
  s.drumGrid("Drums", at, bars - 1,
             {{gm::AcousticKick, "x...o...x...o..."}, {gm::Snare, "....x.xo....x.xo"}, {gm::Crash, "........o......."}},
             vel);
  s.drumGrid("Drums", at + s.bar(bars - 1), 1,
             {{gm::AcousticKick, "x.......x......."}, {gm::Snare, "xoxoxoxoXxXxXXXX"}}, vel);
}
}  // namespace

Song composeOdeToJoy() {
  Song s("Ode to Joy", 4, 4, 112, -2, false);
  s.part("Trumpet", 0, gm::Trumpet).vol(110).panned(60).wet(45).articulate(0.85);
  s.part("Horn", 1, gm::FrenchHorn).vol(80).panned(44).wet(55);
  s.part("Trombone", 2, gm::Trombone).vol(84).panned(84).wet(45).articulate(0.8);
  s.part("Tuba", 3, gm::Tuba).vol(98).panned(64).wet(30).articulate(0.6);
  s.part("Piccolo", 4, gm::Piccolo).vol(76).panned(76).wet(50);
  s.part("Glockenspiel", 5, gm::Glockenspiel).vol(64).panned(90).wet(55);
  s.part("Clarinet", 6, gm::Clarinet).vol(82).panned(36).wet(45);
  s.drums("Drums").vol(88).wet(35);

  const Tick intro = 0, a1 = s.bar(4), b1 = s.bar(12), a2 = s.bar(20), b2 = s.bar(28), trio = s.bar(36),
             trio2 = s.bar(44), back = s.bar(52), coda = s.bar(60), end = s.bar(64);

  auto oomPah = [&](Tick at, const char* chords, int vel, int transpose = 0) {
    const auto spans = s.chords(at, chords, transpose);
    s.figure("Tuba", spans, "x.x.", "R 5-", 34, vel);
    s.comp("Trombone", spans, ".x.x", 56, vel - 16);
  };

  // Intro: a drum cadence with tuba and trombones on the tonic and dominant.
  s.drumGrid("Drums", intro, 3, {{gm::Snare, "x.xox.xox.xoxxxx"}, {gm::AcousticKick, "x.......x......."}}, 82);
  s.drumGrid("Drums", intro + s.bar(3), 1, {{gm::Snare, "xoxoxoxoXxXxXXXX"}, {gm::AcousticKick, "x...x...x...x..."}},
             90);
  oomPah(intro + s.bar(2), "Bb | F7", 84);

  // The tune twice: trumpet, then trumpet with horn a third below and clarinet above.
  s.play("Trumpet", a1, "f " + verseA());
  oomPah(a1, kChordsA, 88);
  marchDrums(s, a1, 8, 86);
  s.play("Trumpet", b1, "f " + verseB());
  oomPah(b1, kChordsB, 88);
  marchDrums(s, b1, 8, 86);

  s.play("Trumpet", a2, "f " + verseA());
  s.harmony("Horn", "Trumpet", s.chords(a2, kChordsA), -2, 12);
  s.play("Clarinet", a2, "mp F5/h Bb5 | A5/h F5 | D5/h F5 | F5/h Eb5 | F5/h Bb5 | A5/h F5 | D5/h F5 | Eb5/h D5 |");
  oomPah(a2, kChordsA, 90);
  marchDrums(s, a2, 8, 90);
  s.play("Trumpet", b2, "ff " + verseB());
  s.harmony("Horn", "Trumpet", s.chords(b2, kChordsB), -2, 12);
  s.doubling("Piccolo", "Trumpet", b2, trio, 12, 24);
  oomPah(b2, kChordsB, 94);
  marchDrums(s, b2, 8, 94);

  // Trio in E-flat: horns and clarinet carry it softly over the band.
  s.play("Horn", trio, "mf " + verseA(), 5);
  s.play("Clarinet", trio2, "mf " + verseB(), 5);
  s.harmony("Horn", "Clarinet", s.chords(trio2, kChordsB, 5), -2, 16, 5);
  oomPah(trio, kChordsA, 76, 5);
  oomPah(trio2, kChordsB, 78, 5);
  s.drumGrid("Drums", trio, 15, {{gm::AcousticKick, "x.......x......."}, {gm::SideStick, "....x.......x..."}}, 70);
  s.drumGrid("Drums", trio + s.bar(15), 1, {{gm::Snare, "xoxoxoxoXxXxXXXX"}}, 84);

  // The full band back home, piccolo and glockenspiel on top.
  s.play("Trumpet", back, "ff " + verseB());
  s.harmony("Horn", "Trumpet", s.chords(back, kChordsB), -2, 10);
  s.doubling("Piccolo", "Trumpet", back, coda, 12, 20);
  s.doubling("Glockenspiel", "Trumpet", back, coda, 12, 26);
  oomPah(back, kChordsB, 96);
  marchDrums(s, back, 8, 98);
  s.drumGrid("Drums", back, 1, {{gm::Crash, "x..............."}}, 104);

  // Coda: a closing cadence and two beats of rest before the loop.
  s.play("Trumpet", coda, "f Bb4/q D5 F5 Bb5 | A5/q F5 C5 Eb5 | D5/h F5/h | Bb4/h r/h |");
  s.harmony("Horn", "Trumpet", s.chords(coda, "Bb | F7 | Bb | Bb"), -2, 12);
  oomPah(coda, "Bb | F7 | Bb | Bb", 92);
  s.drumGrid("Drums", coda, 4,
             {{gm::AcousticKick, "x...x...x...x...|x...x...x...x...|x...x...x...x...|x.......x......."},
              {gm::Snare, "....x.......x...|....x.......x...|xoxoxoxoXxXxXXXX|x..............."},
              {gm::Crash, "................|................|................|x..............."}},
             92);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
