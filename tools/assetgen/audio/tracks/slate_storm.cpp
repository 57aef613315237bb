// Track 7: "Slate Storm", driving synth music in C minor at 124 bpm: saw lead,
// sixteenth-note synth bass and arpeggios over an electronic kit, a breakdown
// on pad and arpeggio alone. The outro rests on G7 to lead back into C minor.
#include "audio/gm.h"
#include "audio/tracks.h"

namespace assetgen::audio {

namespace {
// Both chord strings and both themes run eight bars, one chord to a bar. The sections start eight
// bars apart, so a longer string would run into the next section.
constexpr const char* kChordsA = "Cm | Cm | Ab | Ab | Fm | Fm | G | G";
constexpr const char* kChordsB = "Ab | Bb | Cm | Cm | Ab | Bb | G | G7";
constexpr const char* kThemeA =
    "G5/q. Eb5/e C5/q D5 | Eb5/e D5 C5 D5 G4/h | Ab5/q. G5/e Eb5/q C5 | D5/e Eb5 C5/q r/h | "
    "F5/q. G5/e Ab5/q C6 | B5/e C6 Ab5/q F5/h | G5/q B4 D5 F5 | Eb5/h D5/h |";
constexpr const char* kThemeB =
    "C6/h Bb5/q Ab5 | Bb5/h. F5/q | G5/q. Ab5/e G5/q Eb5 | C5/w | "
    "Eb5/q Ab5 C6 Eb6 | D6/h Bb5/q F5 | G5/q. F5/e Eb5/q D5 | B4/h D5/q F5 |";

void beat(Song& s, Tick at, int bars, int vel, bool fill) {
  // The fill replaces the last bar instead of adding one: with bars = 8 the groove covers seven
  // and the fill starts at s.bar(7).
  const int groove = fill ? bars - 1 : bars;
  s.drumGrid("Drums", at, groove,
             {{gm::Kick, "x...x...x...x..."},
              {gm::Clap, "....x.......x..."},
              {gm::ClosedHat, "ox.xox.xox.xox.x"},
              {gm::OpenHat, "..o...o...o...o."}},
             vel);
  if (fill)
    s.drumGrid("Drums", at + s.bar(groove), 1,
               {{gm::Kick, "x...x...x...x.x."},
                {gm::Clap, "....x.......x..."},
                {gm::ElectricSnare, "........xoxoxxXX"},
                {gm::ClosedHat, "ox.xox.x........"}},
               vel);
}
}  // namespace

Song composeSlateStorm() {
  Song s("Slate Storm", 4, 4, 124, -3, true);
  s.part("Lead", 0, gm::SawLead).vol(60).panned(64).wet(45, 50).articulate(0.9);
  s.part("Counter", 1, gm::SynthBrass).vol(74).panned(40).wet(50);
  s.part("Arp", 2, gm::SquareLead).vol(44).panned(88).wet(55, 30).articulate(0.5);
  s.part("Pad", 3, gm::PolySynthPad).vol(62).panned(64).wet(80, 40);
  s.part("Bass", 4, gm::SynthBass).vol(80).panned(64).wet(15).articulate(0.6);
  s.part("Hits", 5, gm::OrchestraHit).vol(64).panned(64).wet(60);
  s.drums("Drums", gm::ElectronicKit).vol(88).wet(30);

  // Absolute positions: seven sections of eight bars and an outro of four make 60 bars, 240 beats,
  // or about 116 seconds at 124 bpm.
  const Tick intro = 0, a1 = s.bar(8), a2 = s.bar(16), b1 = s.bar(24), brk = s.bar(32), a3 = s.bar(40), b2 = s.bar(48),
             outro = s.bar(56), end = s.bar(60);

  // The chords are placed once and the spans shared, so bass, arpeggio and pad change harmony
  // together. Levels hang on vel: 84 gives the bass 88, the arpeggio 66 and the pad 56. The bass
  // has no switch, so the breakdown writes its pad and arpeggio directly to do without it.
  auto machine = [&](Tick at, const char* chords, int vel, bool arp, bool pad) {
    const auto spans = s.chords(at, chords);
    s.figure("Bass", spans, "xoxxxoxxxoxxxoxx", "R R 8 R", 36, vel + 4);
    if (arp) s.figure("Arp", spans, "xoxoxoxoxoxoxoxo", "R 3 5 8 10 8 5 3", 60, vel - 18);
    if (pad) s.pad("Pad", spans, 63, vel - 28, 3);
  };

  // Intro: arpeggio alone, then kick and bass, then the full beat.
  machine(intro, "Cm | Cm | Ab | Ab | Fm | Fm | G | G", 84, true, false);
  s.drumGrid("Drums", intro + s.bar(2), 2, {{gm::Kick, "x...x...x...x..."}}, 84);
  beat(s, intro + s.bar(4), 4, 84, true);
  // Start and end are both absolute; s.bar(4) can serve as the end only because the intro starts
  // at 0.
  s.expression("Arp", intro, s.bar(4), 80, 127);

  // The mark is made a std::string because + cannot join two C strings. Keeping it out of the
  // theme lets the same melody return louder.
  s.play("Lead", a1, std::string("mf ") + kThemeA);
  machine(a1, kChordsA, 86, true, true);
  s.play("Hits", a1, "f C4+Eb4+G4/q r/h. | r/w | r/w | r/w | r/w | r/w | r/w | r/w |");
  beat(s, a1, 8, 88, true);

  s.play("Lead", a2, std::string("f ") + kThemeA);
  // The counter voice is derived from the part named Lead, so the section's melody is written
  // before this call.
  s.harmony("Counter", "Lead", s.chords(a2, kChordsA), -2, 16);
  machine(a2, kChordsA, 88, true, true);
  beat(s, a2, 8, 90, true);

  s.play("Lead", b1, std::string("f ") + kThemeB);
  machine(b1, kChordsB, 90, true, true);
  s.drumGrid("Drums", b1, 1, {{gm::Crash, "x..............."}}, 96);
  beat(s, b1, 8, 92, true);

  // Breakdown: pad and arpeggio, the theme's head echoed by the counter voice.
  {
    const auto spans = s.chords(brk, kChordsA);
    s.pad("Pad", spans, 63, 72, 4);
    s.figure("Arp", spans, "xoxoxoxoxoxoxoxo", "R 5 8 10 12 10 8 5", 60, 70);
    s.play("Counter", brk, "mp G4/w | Eb4/w | Ab4/w | G4/w | F4/w | Ab4/w | G4/w | B3/w |");
    // The roll tightens from quarters to eighths to sixteenths, and the expression below reaches
    // 127 at a3, where the full beat returns.
    s.drumGrid("Drums", brk + s.bar(6), 2, {{gm::ElectricSnare, "x...x...x...x...|x.x.x.x.xxxxXXXX"}}, 70);
    s.expression("Drums", brk + s.bar(6), a3, 80, 127);
  }

  s.play("Lead", a3, std::string("f ") + kThemeA);
  s.harmony("Counter", "Lead", s.chords(a3, kChordsA), -2, 14);
  machine(a3, kChordsA, 92, true, true);
  s.drumGrid("Drums", a3, 1, {{gm::Crash, "x..............."}}, 100);
  beat(s, a3, 8, 94, true);

  s.play("Lead", b2, std::string("ff ") + kThemeB);
  s.harmony("Counter", "Lead", s.chords(b2, kChordsB), -2, 14);
  machine(b2, kChordsB, 94, true, true);
  beat(s, b2, 8, 96, true);

  // Outro: C minor fading on the arpeggio, a last G7 bar pointing back to the top.
  machine(outro, "Cm | Ab | Fm | G7", 82, true, true);
  s.play("Lead", outro, "mf C5/w | C5/w | Ab4/w | B4/w |");
  // Three bars without a fill, because the fourth has its own pattern under the G7 chord.
  beat(s, outro, 3, 84, false);
  s.drumGrid("Drums", outro + s.bar(3), 1, {{gm::Kick, "x...x...x...x..."}, {gm::ElectricSnare, "........x.x.xxxx"}},
             80);
  s.setMasterDb(-2.5);
  s.setEnd(end);
  return s;
}

}  // namespace assetgen::audio
