// The little composition language the ten music tracks are written in.
//
// A Song has one meter, a tempo map and Parts (one MIDI channel each). Notes go
// in through phrase text, chord progressions feed pattern generators for
// accompaniment, and drums are written as step grids. Every phrase checks its
// bar lines against the meter, so a miscounted bar fails the build instead of
// shifting the rest of the piece.
//
// Phrase text, tokens separated by spaces:
//   C4 F#5 Bb3        a note (C4 = middle C = 60); duration carries over
//   C4/q  r/e  D5/q.  durations w h q e s t, '.' dotted, '3' triplet,
//   G4/h_e            '_' adds durations (a tied note)
//   C4+E4+G4/h        notes sounding together
//   >D5  *D5          accent / soft;  D5'  staccato;  D5~  full length (legato)
//   pp p mp mf f ff   dynamic level for what follows
//   |                 bar line: must fall on a bar boundary
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "audio/bytes.h"
#include "audio/midi_file.h"

namespace assetgen::audio {

constexpr int kPpq = 480;
constexpr int kDrumChannel = 9;  // MIDI channel 10

struct Note {
  Tick start, length;
  int pitch, velocity;
};

struct Part {
  std::string name;
  int channel = 0;
  int program = 0;
  int volume = 100;    // CC7
  int pan = 64;        // CC10
  int reverb = 40;     // CC91
  int chorus = 0;      // CC93
  double gate = 0.92;  // share of each written duration that sounds
  double swing = 0.0;  // 0 straight eighths, 1 triplet swing
  std::vector<Note> notes;
  struct Control {
    Tick at;
    int number, value;
  };
  std::vector<Control> controls;
  std::uint64_t humanSeed = 1;
  std::vector<int> lastVoicing;  // voice leading of comp and pad

  Part& vol(int v) {
    volume = v;
    return *this;
  }
  Part& panned(int v) {
    pan = v;
    return *this;
  }
  Part& wet(int rev, int cho = 0) {
    reverb = rev;
    chorus = cho;
    return *this;
  }
  Part& articulate(double g) {
    gate = g;
    return *this;
  }
  Part& swung(double s) {
    swing = s;
    return *this;
  }
};

// A chord by name: "C", "Am", "G7", "Fmaj7", "Dm7", "Bdim", "E7b9", "Csus4", "A7/C#".
struct Chord {
  int root = 0;                // pitch class 0..11
  int bass = 0;                // pitch class of the bass note (slash chords)
  std::vector<int> intervals;  // semitones above the root, ascending, root included
};
Chord parseChord(std::string_view name);

struct ChordSpan {
  Tick start, length;
  Chord chord;
};

class Song {
 public:
  Song(std::string title, int beatsPerBar, int beatUnit, double bpm, int keySharps, bool minor);

  Part& part(const std::string& name, int channel, int program);
  Part& drums(const std::string& name, int kit = 0);
  Part& get(const std::string& name);

  Tick bar(double n) const { return Tick(n * double(barTicks())); }
  Tick beat(double n) const { return Tick(n * double(beatTicks())); }
  Tick barTicks() const { return beatTicks() * beatsPerBar_; }
  Tick beatTicks() const { return kPpq * 4 / beatUnit_; }

  void tempo(Tick at, double bpm);
  // Tempo glides linearly from bpm0 to bpm1 between the two ticks, in steps.
  void tempoRamp(Tick from, Tick to, double bpm0, double bpm1, int steps);
  void setEnd(Tick end) { end_ = end; }
  // Moves every part's channel volume by db (CC7 acts as 40*log10(value/127)),
  // to even out loudness between tracks.
  void setMasterDb(double db) { masterDb_ = db; }
  Tick end() const { return end_; }
  double seconds() const;  // from the tempo map, start to end

  // Phrase text at `at` (see the top of this file); returns the tick after it.
  // `transpose` moves every note by semitones (a section in another key).
  Tick play(const std::string& part, Tick at, std::string_view phrase, int transpose = 0);
  // Chord names per bar ("G | C D7 | G"): chords inside a bar share it evenly,
  // "." holds the previous chord for its share.
  std::vector<ChordSpan> chords(Tick at, std::string_view progression, int transpose = 0) const;

  // Accompaniment over chord spans. A grid holds one step per character over one
  // bar (or several bars, split by '|') and repeats: X accent, x normal, o soft,
  // g ghost, '-' holds the previous hit, anything else rests.
  // Block chords voiced close around `center`, moving by the smallest steps.
  void comp(const std::string& part, const std::vector<ChordSpan>& spans, std::string_view grid, int center,
            int velocity, int voices = 3);
  // Single chord tones: the n-th hit in a chord takes figure[n % size]:
  // R root, 3 third, 5 fifth, 7 seventh, 8 octave, 9 ninth, 10 and 12 the third and
  // fifth an octave up, 2 4 6 scale steps above the root, '5-' fifth below,
  // 'A' a chromatic step into the next chord's root. Pitched near `low` (lowest root).
  // Several figures separated by '/' take turns chord by chord.
  void figure(const std::string& part, const std::vector<ChordSpan>& spans, std::string_view grid,
              std::string_view figure, int low, int velocity);
  // Sustained voicings, one per span.
  void pad(const std::string& part, const std::vector<ChordSpan>& spans, int center, int velocity, int voices = 4);

  // Drum grids from `at` for `bars` bars, one grid per instrument (GM key).
  struct DrumLine {
    int key;
    std::string_view grid;
  };
  void drumGrid(const std::string& part, Tick at, int bars, const std::vector<DrumLine>& lines, int velocity);

  // Copies the notes of `source` sounding over the spans onto `target`, moved by
  // `steps` degrees of the key's scale (thirds below: -2), softer by velocityDrop.
  // The chords have the last word: a harmony note a semitone off a chord tone
  // becomes that tone, and a melody chord tone is answered by a chord tone.
  // keyShift names a section transposed by that many semitones.
  void harmony(const std::string& target, const std::string& source, const std::vector<ChordSpan>& spans, int steps,
               int velocityDrop, int keyShift = 0);
  // The same, moved by semitones (octave doublings).
  void doubling(const std::string& target, const std::string& source, Tick from, Tick to, int semitones,
                int velocityDrop);

  // Expression (CC11) glide on a part between two ticks.
  void expression(const std::string& part, Tick from, Tick to, int v0, int v1);

  Bytes toMidi() const;

 private:
  std::string title_;
  int beatsPerBar_, beatUnit_, keySharps_, tonic_;
  bool minor_;
  std::vector<std::pair<Tick, double>> tempos_;
  std::deque<Part> parts_;  // references handed out stay valid
  Tick end_ = 0;
  double masterDb_ = 0.0;
};

}  // namespace assetgen::audio
