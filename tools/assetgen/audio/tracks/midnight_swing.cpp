// Track 4: "Midnight Swing", a medium-up 12-bar blues in F at 152 bpm with a
// triplet swing: tenor sax head, a vibraphone chorus, walking bass, comping
// piano and a brushed ride pattern. The tag is the turnaround, so the loop
// swings straight back into the intro.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
constexpr const char* kBlues = "F7 | Bb7 | F7 | F7 | Bb7 | Bb7 | F7 | D7 | Gm7 | C7 | F7 D7 | Gm7 C7";
constexpr const char* kHead =
    "r/e C5 D5 F5 Ab5 A5 F5/q | Ab5/q. F5/e D5/q F5 | r/e C5 D5 F5 Ab5 A5 C6/q | A5/h. r/q | "
    "r/e D5 F5 G5 Ab5 Bb5 D6/q | Db6/q. Bb5/e Ab5/q F5 | A5/q. F5/e C5/q Eb5 | D5/q F#5 A5 C6 | "
    "Bb5/q. A5/e G5/q F5 | E5/q G5 Bb5 A5/e G5 | F5/q A5 F#5 D5 | G5/q Bb5 E5 C5 |";
constexpr const char* kVibes =
    "F5/e A5 C6 Eb6 D6/q C6 | D6/e C6 Bb5 Ab5 F5/h | r/q A5/e C6 F6/q Eb6/e C6 | D6/e C6 A5 F5 G5/q A5 | "
    "Bb5/e D6 F6 D6 Ab5/q. F5/e | G5/e Ab5 A5 Bb5 C6/h | A5/q F5/e A5 C6/q A5 | F#5/e A5 C6 D6 Eb6/q D6 | "
    "Bb5/e A5 G5 F5 D5/q F5 | E5/e G5 Bb5 D6 C6/h | A5/q F5 F#5 A5 | G5/e Bb5 D6 Bb5 E5/q G5 |";
constexpr const char* kWalk = "R 3 5 A / R 5 6 A / R 2 3 A / R 8 5 A";

void swingDrums(Song& s, Tick at, int bars, int vel) {
  s.drumGrid("Drums", at, bars,
             {{gm::Ride, "x.xxx.xx"},
              {gm::PedalHat, "..x...x."},
              {gm::Kick, "g.g.g.g."},
              {gm::Snare, "......g.|...g....|......g.|.g....o."}},
             vel);
}
}  // namespace

Song composeMidnightSwing() {
  Song s("Midnight Swing", 4, 4, 152, -1, false);
  s.part("Sax", 0, gm::TenorSax).vol(108).panned(56).wet(45).articulate(0.9).swung(1.0);
  s.part("Trumpet", 1, gm::MutedTrumpet).vol(84).panned(78).wet(45).articulate(0.85).swung(1.0);
  s.part("Vibes", 2, gm::Vibraphone).vol(127).panned(70).wet(50).swung(1.0);
  s.part("Piano", 3, gm::AcousticGrand).vol(72).panned(40).wet(40).articulate(0.6).swung(1.0);
  s.part("Bass", 4, gm::AcousticBass).vol(84).panned(64).wet(25).articulate(0.85).swung(1.0);
  s.drums("Drums", gm::BrushKit).vol(84).wet(35).swung(1.0);

  const Tick intro = 0, head1 = s.bar(4), head2 = s.bar(16), solo = s.bar(28), shout = s.bar(40), tag = s.bar(52),
             end = s.bar(56);

  auto rhythm = [&](Tick at, const char* chords, int vel, const char* compGrid) {
    const auto spans = s.chords(at, chords);
    s.figure("Bass", spans, "x.x.x.x.", kWalk, 36, vel + 8);
    s.comp("Piano", spans, compGrid, 62, vel - 10, 4);
  };

  rhythm(intro, "F7 D7 | Gm7 C7 | F7 D7 | Gm7 C7", 80, "x..x....|...x..x.");
  swingDrums(s, intro, 4, 70);

  s.play("Sax", head1, "mf " + std::string(kHead));
  rhythm(head1, kBlues, 82, "x..x....|...x..x.|.x...x..");
  swingDrums(s, head1, 12, 76);

  s.play("Sax", head2, "f " + std::string(kHead));
  s.harmony("Trumpet", "Sax", s.chords(head2, kBlues), -2, 10);
  rhythm(head2, kBlues, 84, "x..x....|...x..x.|.x...x..");
  swingDrums(s, head2, 12, 80);

  // Vibraphone chorus with the horns laying out.
  s.play("Vibes", solo, "f " + std::string(kVibes));
  rhythm(solo, kBlues, 80, "...x..x.|x.....x.|..x..x..");
  swingDrums(s, solo, 12, 74);

  // Shout chorus: the head with both horns, piano on the off-beats.
  s.play("Sax", shout, "f " + std::string(kHead));
  s.harmony("Trumpet", "Sax", s.chords(shout, kBlues), 2, 8);
  s.doubling("Vibes", "Sax", shout, tag, 12, 40);
  rhythm(shout, kBlues, 88, ".x.x.x.x|.x...x.x");
  swingDrums(s, shout, 11, 86);
  s.drumGrid("Drums", shout + s.bar(11), 1, {{gm::Snare, "..o.x.xX"}, {gm::Kick, "x.....x."}, {gm::Ride, "x.xx...."}},
             88);

  // Tag: the turnaround twice, a soft ending that leads back into the intro.
  s.play("Sax", tag, "mf A5/h F#5/h | G5/q Bb5 E5 C5 | A5/h F#5 | G5/h. r/q |");
  rhythm(tag, "F7 D7 | Gm7 C7 | F7 D7 | Gm7 C7", 78, "x..x....|...x..x.");
  swingDrums(s, tag, 4, 70);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
