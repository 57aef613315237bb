/*
 * Keeps the list of pieces the generator can write, each row joining a MIDI file name and its
 * descriptive texts to the function that composes the piece. Reading the table composes nothing;
 * that happens when a caller invokes the stored function.
 */
#include "audio/tracks.h"

namespace assetgen::audio {

// The local static is built on the first call and lives until the program ends, so callers may
// hold on to the reference.
const std::vector<TrackInfo>& trackTable() {
  static const std::vector<TrackInfo> table = {
      {"music0.mid", "Quorix", "Night Glass", "D major", "brisk pop-rock opener", composeNightGlass},
      {"music1.mid", "L. van Beethoven", "Ode to Joy", "B-flat major", "brass-band march", composeOdeToJoy},
      {"music2.mid", "Christian Petzold", "Minuet in G", "G major", "waltzing minuet", composeMinuetInG},
      {"music3.mid", "Edvard Grieg", "The Mountain King", "B minor", "dark, accelerating", composeMountainKing},
      {"music4.mid", "Quorix", "Midnight Swing", "F major", "swing blues", composeMidnightSwing},
      {"music5.mid", "Traditional", "Greensleeves", "A minor", "folk ballad in three", composeGreensleeves},
      {"music6.mid", "Quorix", "Emerald Bossa", "A-flat major", "bossa nova", composeEmeraldBossa},
      {"music7.mid", "Quorix", "Slate Storm", "C minor", "driving synth", composeSlateStorm},
      {"music8.mid", "Quorix", "Ruby Jig", "A major", "Celtic jig in 6/8", composeRubyJig},
      {"music9.mid", "Quorix", "Final Cascade", "E major", "fast finale", composeFinalCascade},
  };
  return table;
}

}  // namespace assetgen::audio
