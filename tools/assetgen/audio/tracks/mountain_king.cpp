// Track 3: "In the Hall of the Mountain King" (Grieg, Peer Gynt), the dark
// minor piece. The four-bar theme over a B pedal, passed from bassoon and
// pizzicato to the whole orchestra while the tempo climbs from 96 to 200 bpm;
// after the last crash it falls back to the hushed start.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
// B minor; the dominant passes play it a fifth higher (+7, F-sharp minor).
constexpr const char* kTheme =
    "B3/e C#4 D4 E4 F#4 D4 F#4/q | F4/e C#4 F4/q E4/e C4 E4/q | "
    "B3/e C#4 D4 E4 F#4 D4 F#4 B4 | A4/e F#4 D4 F#4 A4/h | ";
constexpr const char* kChords = "Bm | Bm | Bm | Bm7";

std::string twice() { return std::string(kTheme) + kTheme; }
}  // namespace

Song composeMountainKing() {
  Song s("Mountain King", 4, 4, 96, 2, true);
  s.part("Bassoon", 0, gm::Bassoon).vol(110).panned(50).wet(40).articulate(0.6);
  s.part("Oboe", 1, gm::Oboe).vol(104).panned(74).wet(45).articulate(0.6);
  s.part("Violins", 2, gm::Strings).vol(122).panned(40).wet(50).articulate(0.55);
  s.part("Brass", 3, gm::Brass).vol(100).panned(86).wet(45).articulate(0.6);
  s.part("Pizzicato", 4, gm::Pizzicato).vol(72).panned(64).wet(40);
  s.part("Basses", 5, gm::Contrabass).vol(92).panned(64).wet(35).articulate(0.45);
  s.part("Timpani", 6, gm::Timpani).vol(84).panned(64).wet(45).articulate(0.5);
  s.part("Trombone", 7, gm::Trombone).vol(88).panned(70).wet(40).articulate(0.6);
  s.drums("Drums", gm::OrchestraKit).vol(84).wet(45);

  // Seven passes of eight bars, then a four-bar coda.
  const Tick pass = s.bar(8), coda = s.bar(56), end = s.bar(60);
  auto at = [&](int k) { return pass * k; };
  s.tempoRamp(0, coda, 96, 196, 56);
  s.tempo(coda, 200);

  auto pedal = [&](Tick from, int transpose, int vel, bool timpani) {
    const auto spans = s.chords(from, std::string(kChords) + " | " + kChords, transpose);
    s.figure("Pizzicato", spans, "x.x.x.x.", "R 5- R 5-", 47, vel);
    if (vel > 70) s.figure("Basses", spans, "x.x.x.x.", "R 5- R 5-", 35, vel - 6);
    if (timpani) s.figure("Timpani", spans, "x...x...", "R 5-", 40, vel + 4);
  };

  // 1-2: bassoon in the depths, then oboe a fifth up; pianissimo.
  s.play("Bassoon", at(0), "pp " + twice());
  pedal(at(0), 0, 52, false);
  s.play("Oboe", at(1), "p " + twice(), 7);
  s.play("Bassoon", at(1), "pp " + twice(), -5);
  pedal(at(1), 7, 58, false);
  // 3-4: violins take over, basses join; growing.
  s.play("Violins", at(2), "mp " + twice(), 12);
  pedal(at(2), 0, 68, false);
  s.expression("Violins", at(2), at(3), 90, 120);
  s.play("Violins", at(3), "mf " + twice(), 19);
  s.play("Oboe", at(3), "mf " + twice(), 19);
  pedal(at(3), 7, 76, true);
  s.drumGrid("Drums", at(3), 8, {{gm::AcousticKick, "x.......x......."}}, 70);
  // 5-7: tutti, the brass an octave under the violins, cymbals at each phrase.
  for (int k = 4; k < 7; ++k) {
    const int transpose = k == 5 ? 7 : 0;
    const std::string dyn = k == 4 ? "f " : "ff ";
    s.play("Violins", at(k), dyn + twice(), 12 + transpose);
    s.play("Brass", at(k), dyn + twice(), transpose);
    if (k >= 5) s.play("Trombone", at(k), dyn + twice(), transpose - 12);
    if (k == 6) s.play("Oboe", at(k), dyn + twice(), 24);
    pedal(at(k), transpose, 84 + 6 * (k - 4), true);
    s.drumGrid("Drums", at(k), 8,
               {{gm::AcousticKick, "x...x...x...x..."},
                {gm::Crash, "x...............|................|................|................"},
                {gm::Snare, k == 6 ? "....x.......x..." : "................"}},
               84 + 6 * (k - 4));
  }
  // Coda: hammered B minor chords, a roll and the last crash.
  s.play("Brass", coda,
         "ff B3+D4+F#4/q r B3+D4+F#4/q r | B3+D4+F#4/q r B3+D4+F#4/q r | "
         "F#3+C#4+E4/q r F#3+C#4+E4/q r | >B3+D4+F#4/q r/q r/h |");
  s.play("Violins", coda,
         "ff B4+D5+F#5/q r B4+D5+F#5/q r | B4+D5+F#5/q r B4+D5+F#5/q r | "
         "A#4+C#5+E5/q r A#4+C#5+E5/q r | >B4+D5+F#5/q r/q r/h |");
  s.play("Basses", coda, "ff B1/q r B1 r | B1/q r B1 r | F#1/q r F#1 r | >B1/q r/q r/h |");
  s.play("Timpani", coda,
         "ff B2/s B2 B2 B2 B2/q B2/s B2 B2 B2 B2/q | B2/s B2 B2 B2 B2/q B2/s B2 B2 B2 B2/q | "
         "F#2/s F#2 F#2 F#2 F#2/q F#2/s F#2 F#2 F#2 F#2/q | >B2/q r/q r/h |");
  s.drumGrid("Drums", coda, 4,
             {{gm::AcousticKick, "x...x...x...x...|x...x...x...x...|x...x...x...x...|x..............."},
              {gm::Crash, "x...............|x...............|x...............|X..............."}},
             100);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
