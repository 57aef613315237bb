/*
 * Turns short texts (note phrases, chord progressions and step grids) into timed notes and encodes
 * them as a MIDI file. A part has to be created before any method writes to it by name; chords()
 * yields the spans that comp, figure, pad and harmony follow, and harmony and doubling copy only
 * notes their source already holds. Notes are stored in straight time, and toMidi applies swing,
 * cuts overlaps and needs the song's end to be set. The small random changes of velocity are
 * seeded from title, part name and start tick, so the same calls give the same notes.
 */
#include "audio/compose.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <stdexcept>

#include "audio/dsp.h"

namespace assetgen::audio {

namespace {

// The words are views into the given text and must not outlive it. Text that is empty or all
// blanks gives an empty list.
std::vector<std::string_view> splitWords(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    // After trailing blanks both indexes stand at the end, and without this test an empty word
    // would be added.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Only builds the error; the caller throws it. It names the part and the token, so that the wrong
// spot in a long phrase can be found.
std::logic_error phraseError(const std::string& part, std::string_view token, const std::string& why) {
  return std::logic_error(part + ": \"" + std::string(token) + "\": " + why);
}

// Letter plus accidentals, in semitones above the letter's C (B# is 12, Cb is -1).
int spelledPitch(std::string_view& s) {
  // The view is taken by reference and shortened by what was read, so the caller goes on with the
  // rest: the octave for parsePitch, the quality for parseChord.
  static constexpr int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (s.empty() || s[0] < 'A' || s[0] > 'G') throw std::logic_error("note name expected in \"" + std::string(s) + "\"");
  int pc = letters[s[0] - 'A'];
  s.remove_prefix(1);
  // Accidentals add up, so Bbb is 11 - 2 = 9. Case matters: a capital B is the note, a small b the
  // flat.
  while (!s.empty() && (s[0] == '#' || s[0] == 'b')) {
    pc += s[0] == '#' ? 1 : -1;
    s.remove_prefix(1);
  }
  return pc;
}

// Folds the spelled pitch into 0 to 11, so Cb (-1) becomes 11 and B# (12) becomes 0.
int pitchClassOf(std::string_view& s) { return (spelledPitch(s) + 12) % 12; }

int parsePitch(std::string_view s) {
  const std::string whole(s);
  const int semis = spelledPitch(s);
  // Exactly one digit must be left, so negative and two-digit octaves are refused.
  if (s.size() != 1 || !std::isdigit(static_cast<unsigned char>(s[0])))
    throw std::logic_error("octave digit expected in \"" + whole + "\"");
  // C4 is 12 * (4 + 1) + 0 = 60, middle C in MIDI. The octave belongs to the letter, so B#3 is 60
  // as well and Cb4 is 59.
  return 12 * (s[0] - '0' + 1) + semis;
}

// Adds up durations joined by '_', so "h_e" lasts two and a half quarters. In each one the letter
// comes first, then dots, then a 3 for a triplet.
Tick parseDuration(std::string_view s) {
  Tick total = 0;
  while (!s.empty()) {
    Tick base;
    switch (s[0]) {
      case 'w': base = kPpq * 4; break;
      case 'h': base = kPpq * 2; break;
      case 'q': base = kPpq; break;
      case 'e': base = kPpq / 2; break;
      case 's': base = kPpq / 4; break;
      case 't': base = kPpq / 8; break;
      default: throw std::logic_error("duration letter expected in \"" + std::string(s) + "\"");
    }
    s.remove_prefix(1);
    Tick d = base;
    // Each dot adds half of what was added before: "h.." is 2 + 1 + 0.5 = 3.5 quarters.
    for (Tick add = base / 2; !s.empty() && s[0] == '.'; add /= 2, s.remove_prefix(1)) d += add;
    if (!s.empty() && s[0] == '3') {
      // Three notes take the time of two, so three "e3" fill one quarter.
      d = d * 2 / 3;
      s.remove_prefix(1);
    }
    total += d;
    if (!s.empty()) {
      if (s[0] != '_') throw std::logic_error("'_' expected between durations");
      s.remove_prefix(1);
    }
  }
  return total;
}

// Returns -1 for a word that is no dynamic mark, which tells play() to read it as a note. Marks
// are in small letters and notes in capitals, so f and F do not clash.
int velocityFor(std::string_view dyn) {
  static const std::map<std::string_view, int> levels = {{"ppp", 30}, {"pp", 42}, {"p", 55},   {"mp", 68},
                                                         {"mf", 82},  {"f", 96},  {"ff", 110}, {"fff", 122}};
  const auto it = levels.find(dyn);
  return it == levels.end() ? -1 : it->second;
}

// Grid steps over whole bars: the character and its tick offset and length.
struct GridStep {
  char c;
  Tick offset, length;
};
// The steps are in time order and hold rests as well; hitVelocity decides later which characters
// sound.
struct Grid {
  std::vector<GridStep> steps;
  Tick span = 0;  // ticks before it repeats
};
// Each bar is divided evenly by its own number of characters, so bars of one grid may differ in
// resolution. "x-o-" gives two steps of half a bar each, the dashes having lengthened them. Blanks
// are dropped only at the ends of a bar; one inside takes up a step.
Grid parseGrid(std::string_view text, Tick barTicks) {
  std::vector<std::string_view> bars;
  std::size_t from = 0;
  // Runs one past the last character, so that the final bar is taken although no '|' follows it.
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '|') {
      std::string_view b = text.substr(from, i - from);
      while (!b.empty() && b.front() == ' ') b.remove_prefix(1);
      while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
      // Empty pieces are no bars, so a '|' at the start or end of the text adds no time.
      if (!b.empty()) bars.push_back(b);
      from = i + 1;
    }
  Grid g;
  g.span = barTicks * Tick(bars.size());
  for (std::size_t b = 0; b < bars.size(); ++b) {
    const Tick step = barTicks / Tick(bars[b].size());
    // A remainder would let the grid drift against the bar lines, so a number of steps that does
    // not divide the bar exactly is refused.
    if (step * Tick(bars[b].size()) != barTicks)
      throw std::logic_error("grid \"" + std::string(bars[b]) + "\" does not divide the bar evenly");
    for (std::size_t i = 0; i < bars[b].size(); ++i) {
      const char c = bars[b][i];
      if (c == '-') {
        // A dash may also lengthen the last step of the bar before it. At the very start of the
        // grid there is nothing to lengthen, and the dash is simply silence.
        if (!g.steps.empty()) g.steps.back().length += step;
        continue;
      }
      g.steps.push_back({c, barTicks * Tick(b) + step * Tick(i), step});
    }
  }
  return g;
}

// For a base of 80 the four marks give 98, 80, 62 and 46. Other characters give -1, which the
// callers take as a rest.
int hitVelocity(char c, int base) {
  switch (c) {
    case 'X': return base + 18;
    case 'x': return base;
    case 'o': return base - 18;
    case 'g': return base - 34;
    default: return -1;
  }
}

// The lower limit is 1 and not 0, because MIDI reads a note-on with velocity 0 as a note-off.
int clampVelocity(int v) { return std::clamp(v, 1, 127); }

// Chord tones for a voicing of n notes: rootless when the chord has more notes
// than voices (the bass has the root), roots doubled when it has fewer.
std::vector<int> voicingTones(const Chord& c, int n) {
  std::vector<int> tones;
  for (int iv : c.intervals) tones.push_back((c.root + iv) % 12);
  // Relies on the root being the first interval of each chord. G7 in three voices loses its G and
  // keeps B, D and F.
  if (int(tones.size()) > n && tones.size() > 1) tones.erase(tones.begin());
  // If there are still too many tones, the fifth goes next, then tones from the end. C9 in three
  // voices becomes E, Bb and D.
  while (int(tones.size()) > n) {
    const int fifth = (c.root + 7) % 12;
    const auto it = std::find(tones.begin(), tones.end(), fifth);
    tones.erase(it != tones.end() ? it : tones.end() - 1);
  }
  // Repeats tones from the front until there are enough: the chord "5" on C in three voices gives
  // C, G, C.
  for (std::size_t i = 0; int(tones.size()) < n; ++i) tones.push_back(tones[i % tones.size()]);
  return tones;
}

// Tries each inversion from each fitting start within an octave of the center and keeps the lowest
// score, so that the chord stays near the center and its voices move little. C major around 60
// with nothing before it gives 55, 60, 64: its mean is a third of a semitone off, a score of 0.2,
// against 2.2 for 60, 64, 67. n must be at least 1.
std::vector<int> chooseVoicing(const Chord& c, int n, int center, const std::vector<int>& previous) {
  const std::vector<int> tones = voicingTones(c, n);
  std::vector<int> best;
  double bestScore = 1e9;
  for (int inversion = 0; inversion < n; ++inversion)
    for (int start = center - 12; start <= center + 12; ++start) {
      if ((start % 12 + 12) % 12 != tones[std::size_t(inversion)]) continue;
      std::vector<int> v = {start};
      for (int k = 1; k < n; ++k) {
        // Each voice starts looking one semitone above the voice below, so the pitches rise
        // strictly and a doubled tone lands in a higher octave.
        int p = v.back() + 1;
        while ((p % 12 + 12) % 12 != tones[std::size_t((inversion + k) % n)]) ++p;
        v.push_back(p);
      }
      double mean = 0;
      for (int p : v) mean += p;
      mean /= n;
      double score = std::fabs(mean - center) * 0.6;
      // Adds the semitones each voice travels from the last chord. With no last chord, or one with
      // another number of voices, only the distance from the center counts.
      if (previous.size() == v.size())
        for (std::size_t k = 0; k < v.size(); ++k) score += std::abs(v[k] - previous[k]);
      if (score < bestScore) {
        bestScore = score;
        best = v;
      }
    }
  return best;
}

// The end of a span is not part of it, so at a chord change the new chord is found. Returns null
// outside all spans; the pointer is into the caller's vector.
const ChordSpan* spanAt(const std::vector<ChordSpan>& spans, Tick t) {
  for (const ChordSpan& s : spans)
    if (t >= s.start && t < s.start + s.length) return &s;
  return nullptr;
}

// A change of -3 to 3, so that repeated notes are not all equally loud. Each call takes one number
// from the generator, so the order of calls decides who gets which.
int humanize(Rng& rng) { return int(rng.next() % 7) - 3; }

// Each hit of the grid, repeated from the first span to the end of the last, that sounds and falls
// in a span: hit(time, length cut at the span's end, velocity, span), in time order.
template <typename Hit>
void forEachHit(const std::vector<ChordSpan>& spans, const Grid& grid, int velocity, Hit hit) {
  // The spans must be in time order and not empty. The grid is lined up with tick 0 of the song
  // and not with the first span: a two-bar grid used from the song's second bar on begins with its
  // own second bar.
  const Tick from = spans.front().start, to = spans.back().start + spans.back().length;
  for (Tick cycle = from - from % grid.span; cycle < to; cycle += grid.span)
    for (const GridStep& st : grid.steps) {
      const Tick t = cycle + st.offset;
      const int vel = hitVelocity(st.c, velocity);
      const ChordSpan* span = spanAt(spans, t);
      // The first cycle may begin before the spans and the last may run past them, so hits outside
      // are dropped here, together with rests and gaps between chords.
      if (t < from || t >= to || vel < 0 || !span) continue;
      hit(t, std::min(st.length, span->start + span->length - t), vel, span);
    }
}

}  // namespace

// Reads root, quality and an optional bass after a slash: "Bbm7/F" gives root 10, the intervals of
// m7 and bass 5. An unknown quality throws.
Chord parseChord(std::string_view name) {
  // Intervals are semitones above the root, with ninths beyond the octave as 13 or 14. Each list
  // starts with the root, which voicingTones depends on when it drops it.
  static const std::map<std::string_view, std::vector<int>> qualities = {
      {"", {0, 4, 7}},
      {"m", {0, 3, 7}},
      {"7", {0, 4, 7, 10}},
      {"maj7", {0, 4, 7, 11}},
      {"m7", {0, 3, 7, 10}},
      {"dim", {0, 3, 6}},
      {"dim7", {0, 3, 6, 9}},
      {"m7b5", {0, 3, 6, 10}},
      {"aug", {0, 4, 8}},
      {"sus4", {0, 5, 7}},
      {"sus2", {0, 2, 7}},
      {"6", {0, 4, 7, 9}},
      {"m6", {0, 3, 7, 9}},
      {"9", {0, 4, 7, 10, 14}},
      {"m9", {0, 3, 7, 10, 14}},
      {"maj9", {0, 4, 7, 11, 14}},
      {"7b9", {0, 4, 7, 10, 13}},
      {"add9", {0, 4, 7, 14}},
      {"5", {0, 7}},
      {"7sus4", {0, 5, 7, 10}},
      {"mmaj7", {0, 3, 7, 11}},
      {"6/9", {0, 4, 7, 9, 14}},
  };
  // Kept for the error message, since reading the root shortens the name.
  const std::string whole(name);
  Chord c;
  c.root = pitchClassOf(name);
  std::string_view quality = name, bass;
  const std::size_t slash = name.find('/');
  // In "C6/9" the slash belongs to the quality, so a tail of exactly "/9" is not read as a bass
  // note.
  if (slash != std::string_view::npos && name.substr(slash) != "/9") {
    quality = name.substr(0, slash);
    bass = name.substr(slash + 1);
  }
  const auto it = qualities.find(quality);
  if (it == qualities.end()) throw std::logic_error("unknown chord \"" + whole + "\"");
  c.intervals = it->second;
  c.bass = bass.empty() ? c.root : pitchClassOf(bass);
  return c;
}

// A sharp moves the tonic up a fifth, 7 semitones, and flats count as negative sharps; the minor
// tonic lies 9 above the major one. Three flats in minor: -21 % 12 is -9, plus 12 plus 9 is 12,
// which is 0, C minor.
Song::Song(std::string title, int beatsPerBar, int beatUnit, double bpm, int keySharps, bool minor)
    : title_(std::move(title)),
      beatsPerBar_(beatsPerBar),
      beatUnit_(beatUnit),
      keySharps_(keySharps),
      tonic_(((keySharps * 7) % 12 + 12 + (minor ? 9 : 0)) % 12),
      minor_(minor) {
  // There is a tempo at tick 0 from the start, so seconds() counts from the beginning of the song.
  tempos_.push_back({0, bpm});
}

// Names must be unique because the other methods find parts by name, and channels because each
// part sets program, volume and pan for its whole channel.
Part& Song::part(const std::string& name, int channel, int program) {
  for (const Part& p : parts_)
    if (p.name == name || p.channel == channel)
      throw std::logic_error(title_ + ": part or channel used twice: " + name);
  Part p;
  p.name = name;
  p.channel = channel;
  p.program = program;
  std::uint64_t h = 1469598103934665603ull;
  // Mixes title and name into a seed that stays the same from run to run. Renaming a song or part
  // therefore changes its small velocity variations.
  for (char ch : title_ + name) h = (h ^ std::uint8_t(ch)) * 1099511628211ull;
  p.humanSeed = h;
  parts_.push_back(std::move(p));
  return parts_.back();
}

// All drums share the one drum channel, so a song can have a single drum part; a second call
// throws. The full gate keeps notes written by play() or comp() at their whole length.
Part& Song::drums(const std::string& name, int kit) {
  Part& p = part(name, kDrumChannel, kit);
  p.gate = 1.0;
  return p;
}

Part& Song::get(const std::string& name) {
  for (Part& p : parts_)
    if (p.name == name) return p;
  throw std::logic_error(title_ + ": no part named " + name);
}

void Song::tempo(Tick at, double bpm) {
  // A later call for the same tick replaces the earlier one, which is how the constructor's tempo
  // can be changed. The list is then sorted, since seconds() takes each entry as lasting until the
  // next.
  std::erase_if(tempos_, [&](const auto& t) { return t.first == at; });
  tempos_.push_back({at, bpm});
  std::sort(tempos_.begin(), tempos_.end());
}

// A staircase and not a smooth ramp: from 120 to 90 in four steps over 400 ticks sets 120, 110,
// 100 and 90 at ticks 0, 100, 200 and 300. The final tempo is thus reached before the end tick.
// With one step the divisor is held at 1, and only the first tempo is set.
void Song::tempoRamp(Tick from, Tick to, double bpm0, double bpm1, int steps) {
  for (int i = 0; i < steps; ++i)
    tempo(from + (to - from) * i / steps, bpm0 + (bpm1 - bpm0) * i / std::max(1, steps - 1));
}

double Song::seconds() const {
  double total = 0.0;
  for (std::size_t i = 0; i < tempos_.size(); ++i) {
    const Tick a = tempos_[i].first;
    const Tick b = i + 1 < tempos_.size() ? std::min(tempos_[i + 1].first, end_) : end_;
    // Ticks over kPpq are quarters, and the tempo counts quarters a minute whatever the meter: 8
    // quarters at 120 last 4 seconds. A tempo placed at or after the song's end adds nothing.
    if (b > a) total += double(b - a) / kPpq * 60.0 / tempos_[i].second;
  }
  return total;
}

// Writes the phrase from the given tick and returns the tick after it, so phrases can be chained.
// A token such as ">C4+E4/q." has accents in front, notes joined by '+', then a duration that
// stays in force for the tokens after it; "r" is a rest. A phrase begins with quarters at velocity
// 82, the value of mf.
Tick Song::play(const std::string& partName, Tick at, std::string_view phrase, int transpose) {
  Part& p = get(partName);
  // Seeded with the start tick too, so changing one phrase leaves the velocities of the others as
  // they were.
  Rng rng(p.humanSeed ^ std::uint64_t(at));
  Tick now = at, duration = kPpq;
  int base = 82;
  for (std::string_view token : splitWords(phrase)) {
    if (token == "|") {
      // A bar line takes no time; it only checks that the notes so far fill whole bars, counted
      // from tick 0 of the song. A wrong duration is thus reported at the next bar line.
      if (now % barTicks())
        throw phraseError(
            p.name, token,
            "bar line " + std::to_string(now % barTicks()) + " ticks into bar " + std::to_string(now / barTicks() + 1));
      continue;
    }
    if (const int v = velocityFor(token); v > 0) {
      base = v;
      continue;
    }
    int accent = 0;
    while (!token.empty() && (token[0] == '>' || token[0] == '*')) {
      // Marks add up, so ">>" is 28 louder and "**" 28 softer.
      accent += token[0] == '>' ? 14 : -14;
      token.remove_prefix(1);
    }
    // A closing ' halves the sounding length and ~ lets the note sound in full. Only the sound
    // changes: the next note still comes after the whole duration.
    double gate = p.gate;
    if (!token.empty() && token.back() == '\'')
      gate = 0.5, token.remove_suffix(1);
    else if (!token.empty() && token.back() == '~')
      gate = 1.0, token.remove_suffix(1);
    std::string_view notes = token;
    if (const std::size_t slash = token.find('/'); slash != std::string_view::npos) {
      notes = token.substr(0, slash);
      duration = parseDuration(token.substr(slash + 1));
    }
    if (notes != "r") {
      // Compound meters (6/8, 9/8, 12/8) pulse in dotted quarters.
      const Tick pulse = beatUnit_ == 8 && beatsPerBar_ % 3 == 0 ? beatTicks() * 3 : beatTicks();
      // Adds 6 on the first beat of a bar and 3 on the other pulses, so the meter can be heard
      // without written accents.
      const int metric = now % barTicks() == 0 ? 6 : now % pulse == 0 ? 3 : 0;
      std::size_t from = 0;
      // Runs up to and including the end of the text, so a dangling '+' as in "C4+" leaves an
      // empty note name, which parsePitch refuses.
      while (from <= notes.size()) {
        std::size_t plus = notes.find('+', from);
        if (plus == std::string_view::npos) plus = notes.size();
        const int pitch = parsePitch(notes.substr(from, plus - from)) + transpose;
        // Very short notes keep at least 20 ticks of sound, whatever the gate.
        const Tick len = std::max<Tick>(20, Tick(double(duration) * gate));
        p.notes.push_back({now, len, pitch, clampVelocity(base + accent + metric + humanize(rng))});
        from = plus + 1;
      }
    }
    now += duration;
  }
  return now;
}

// Each bar between '|' is shared equally by its words, and "." prolongs the chord before it. In
// 4/4, "C . F G" gives C two quarters and F and G one each; a "." alone in a bar holds the chord
// through it. Empty pieces take no time.
std::vector<ChordSpan> Song::chords(Tick at, std::string_view progression, int transpose) const {
  std::vector<ChordSpan> spans;
  Tick barStart = at;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= progression.size(); ++i) {
    if (i < progression.size() && progression[i] != '|') continue;
    const std::vector<std::string_view> names = splitWords(progression.substr(from, i - from));
    from = i + 1;
    if (names.empty()) continue;
    const Tick share = barTicks() / Tick(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
      const Tick start = barStart + share * Tick(k);
      if (names[k] == ".") {
        if (spans.empty()) throw std::logic_error("progression starts with a held chord");
        spans.back().length += share;
      } else {
        Chord c = parseChord(names[k]);
        // The second modulo brings negative sums back into 0 to 11, so transposing C down by one
        // gives 11. The bass moves along with the root to keep slash chords intact.
        c.root = ((c.root + transpose) % 12 + 12) % 12;
        c.bass = ((c.bass + transpose) % 12 + 12) % 12;
        spans.push_back({start, share, c});
      }
    }
    barStart += barTicks();
  }
  return spans;
}

void Song::comp(const std::string& partName, const std::vector<ChordSpan>& spans, std::string_view gridText, int center,
                int velocity, int voices) {
  if (spans.empty()) return;
  Part& p = get(partName);
  // The extra constant makes the random numbers differ from those of a phrase that play() starts
  // at the same tick.
  Rng rng(p.humanSeed ^ std::uint64_t(spans.front().start) ^ 0xC0);
  forEachHit(spans, parseGrid(gridText, barTicks()), velocity, [&](Tick t, Tick len, int vel, const ChordSpan* span) {
    // Each hit is voiced from the one before. The last voicing is kept in the part, so a later
    // comp or pad on it goes on smoothly from there.
    p.lastVoicing = chooseVoicing(span->chord, voices, center, p.lastVoicing);
    for (int pitch : p.lastVoicing)
      p.notes.push_back({t, std::max<Tick>(20, Tick(double(len) * p.gate)), pitch, clampVelocity(vel + humanize(rng))});
  });
}

// Plays chord degrees one note at a time, on the hits of the grid. Figures separated by '/' take
// turns from chord to chord, and within a chord the figure starts at its first degree and repeats
// as long as there are hits.
void Song::figure(const std::string& partName, const std::vector<ChordSpan>& spans, std::string_view gridText,
                  std::string_view figureText, int low, int velocity) {
  if (spans.empty()) return;
  Part& p = get(partName);
  Rng rng(p.humanSeed ^ std::uint64_t(spans.front().start) ^ 0xF1);
  const Grid grid = parseGrid(gridText, barTicks());
  std::vector<std::vector<std::string_view>> figures;
  for (std::size_t from = 0; from <= figureText.size();) {
    std::size_t slash = figureText.find('/', from);
    if (slash == std::string_view::npos) slash = figureText.size();
    figures.push_back(splitWords(figureText.substr(from, slash - from)));
    // A trailing '/' or two in a row leave a figure without degrees, which could not be indexed
    // below.
    if (figures.back().empty()) throw std::logic_error(p.name + ": empty figure");
    from = slash + 1;
  }
  // The lowest pitch of that class from low upward: with low = 40, C is 40 + 8 = 48. Bases thus
  // stay within low to low + 11.
  auto rootPitch = [&](int pc) { return low + ((pc - low) % 12 + 12) % 12; };
  // Picks the first wanted interval that the chord has, so "3" is minor in Cm and "5" is
  // diminished in Cdim. The fallback covers chords without that degree, such as the third of a
  // sus4.
  auto tone = [](const Chord& c, std::initializer_list<int> wanted, int fallback) {
    for (int w : wanted)
      if (std::find(c.intervals.begin(), c.intervals.end(), w) != c.intervals.end()) return w;
    return fallback;
  };
  const ChordSpan* current = nullptr;
  std::size_t hit = 0, spanCount = 0;
  const std::vector<std::string_view>* degrees = &figures[0];
  forEachHit(spans, grid, velocity, [&](Tick t, Tick len, int vel, const ChordSpan* span) {
    if (span != current) {
      current = span;
      hit = 0;
      // Counted only when a hit falls into a new chord, so a chord without hits does not use up a
      // figure.
      degrees = &figures[spanCount++ % figures.size()];
    }
    const Chord& c = span->chord;
    // R, 8 and A go by the bass note and the other degrees by the chord's root: over C/E, "R" is E
    // while "3" is the E above a C.
    const int root = rootPitch(c.bass);
    const std::string_view d = (*degrees)[hit++ % degrees->size()];
    int pitch;
    if (d == "R")
      pitch = root;
    else if (d == "3")
      pitch = rootPitch(c.root) + tone(c, {4, 3}, 4);
    else if (d == "5")
      pitch = rootPitch(c.root) + tone(c, {7, 6, 8}, 7);
    else if (d == "5-")
      pitch = rootPitch(c.root) + tone(c, {7, 6, 8}, 7) - 12;
    else if (d == "7")
      pitch = rootPitch(c.root) + tone(c, {10, 11, 9}, 10);
    else if (d == "8")
      pitch = root + 12;
    else if (d == "9")
      pitch = rootPitch(c.root) + 14;
    else if (d == "10")
      pitch = rootPitch(c.root) + tone(c, {4, 3}, 4) + 12;
    else if (d == "12")
      pitch = rootPitch(c.root) + tone(c, {7, 6, 8}, 7) + 12;
    else if (d == "2")
      pitch = rootPitch(c.root) + 2;
    else if (d == "4")
      pitch = rootPitch(c.root) + 5;
    else if (d == "6")
      pitch = rootPitch(c.root) + 9;
    else if (d == "A") {
      // An approach note, a semitone from the next chord's bass on the side of the present one.
      // From C at 48 to F at 41 it is 42. The last chord leads back to the first, as a loop needs.
      const ChordSpan* next = span + 1 < spans.data() + spans.size() ? span + 1 : &spans.front();
      const int target = rootPitch(next->chord.bass);
      pitch = target > root ? target - 1 : target + 1;
    } else
      throw std::logic_error(p.name + ": unknown figure degree \"" + std::string(d) + "\"");
    p.notes.push_back({t, std::max<Tick>(20, Tick(double(len) * p.gate)), pitch, clampVelocity(vel + humanize(rng))});
  });
}

void Song::pad(const std::string& partName, const std::vector<ChordSpan>& spans, int center, int velocity, int voices) {
  Part& p = get(partName);
  for (const ChordSpan& s : spans) {
    p.lastVoicing = chooseVoicing(s.chord, voices, center, p.lastVoicing);
    // Ends 10 ticks early, so that a tone shared with the next chord is released before it is
    // struck again. Pads get no random change of velocity.
    for (int pitch : p.lastVoicing) p.notes.push_back({s.start, s.length - 10, pitch, clampVelocity(velocity)});
  }
}

// Each line repeats its own grid, so a one-bar hi-hat can run under a two-bar kick. Here the grid
// starts at the given tick, not at tick 0 of the song as in comp and figure.
void Song::drumGrid(const std::string& partName, Tick at, int bars, const std::vector<DrumLine>& lines, int velocity) {
  Part& p = get(partName);
  // One generator serves all lines in turn, so adding or moving a line changes the small
  // variations of the lines after it.
  Rng rng(p.humanSeed ^ std::uint64_t(at) ^ 0xD7);
  for (const DrumLine& line : lines) {
    const Grid grid = parseGrid(line.grid, barTicks());
    for (Tick cycle = at; cycle < at + bar(bars); cycle += grid.span)
      for (const GridStep& st : grid.steps) {
        const int vel = hitVelocity(st.c, velocity);
        // A grid longer than the bars left over is cut off at the end of the last bar.
        if (vel < 0 || cycle + st.offset >= at + bar(bars)) continue;
        p.notes.push_back(
            {cycle + st.offset, std::min<Tick>(st.length, kPpq / 4), line.key, clampVelocity(vel + humanize(rng))});
      }
  }
}

// Adds a second voice that runs a number of scale steps from the source, then fits it to the
// chord. In C major with steps = -2, C4 (60) is degree 0 and moves to -2: an octave down and
// scale[5], 60 - 12 + 9 = 57, the A below.
void Song::harmony(const std::string& target, const std::string& source, const std::vector<ChordSpan>& spans, int steps,
                   int velocityDrop, int keyShift) {
  if (spans.empty()) return;
  static constexpr int major[7] = {0, 2, 4, 5, 7, 9, 11}, minor[7] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = minor_ ? minor : major;
  // A copy, so that the loop is not upset by the notes added below, even if source and target are
  // the same part.
  const std::vector<Note> src = get(source).notes;
  Part& dst = get(target);
  const Tick from = spans.front().start, to = spans.back().start + spans.back().length;
  for (const Note& n : src) {
    if (n.start < from || n.start >= to) continue;
    // Semitones above the tonic, with keyShift allowing for a passage in another key.
    const int rel = ((n.pitch - tonic_ - keyShift) % 12 + 12) % 12;
    // Degree of the note; the raised sixth and seventh of minor count as their
    // degree, other chromatic notes as the scale note below, moved along.
    int degree = -1, bend = 0;
    if (const int* hit = std::find(scale, scale + 7, rel); hit != scale + 7)
      degree = int(hit - scale);
    else if (minor_ && (rel == 9 || rel == 11))
      degree = rel == 9 ? 5 : 6, bend = 1;
    else
      degree = int(std::find(scale, scale + 7, rel - 1) - scale), bend = 1;
    // The raised sixth and seventh of minor do not pass on their sharpening, so the second voice
    // takes the plain scale note there. Other chromatic notes take it along.
    const bool carryBend = !(minor_ && (rel == 9 || rel == 11));
    const int octaveBase = n.pitch - bend - scale[degree];
    const int moved = degree + steps;
    // Division rounded down, since int division would round towards zero: -1 and -7 give -1, and
    // -8 gives -2.
    const int octaves = moved >= 0 ? moved / 7 : -((6 - moved) / 7);
    int pitch = octaveBase + 12 * octaves + scale[((moved % 7) + 7) % 7] + (carryBend ? bend : 0);

    // Outside all chords the scale note stands as it is.
    if (const ChordSpan* span = spanAt(spans, n.start)) {
      auto inChord = [&](int p) {
        for (int iv : span->chord.intervals)
          if ((span->chord.root + iv) % 12 == ((p % 12) + 12) % 12) return true;
        return false;
      };
      // A note foreign to the chord is first tried a semitone up, then down. If neither fits and
      // the source note is a chord tone, the nearest chord tone 3 to 9 semitones from it, on the
      // side of the wanted voice, is taken; otherwise the scale note stays as a passing tone.
      if (!inChord(pitch)) {
        if (inChord(pitch + 1))
          pitch += 1;
        else if (inChord(pitch - 1))
          pitch -= 1;
        else if (inChord(n.pitch)) {
          const int dir = steps < 0 ? -1 : 1;
          for (int d = 3; d <= 9; ++d)
            if (inChord(n.pitch + dir * d)) {
              pitch = n.pitch + dir * d;
              break;
            }
        }
      }
    }
    dst.notes.push_back({n.start, n.length, pitch, clampVelocity(n.velocity - velocityDrop)});
  }
}

void Song::doubling(const std::string& target, const std::string& source, Tick from, Tick to, int semitones,
                    int velocityDrop) {
  // Copied for the same reason as in harmony(): target and source may be one part. A note belongs
  // to the range by its start and keeps its full length even if it sounds past the end.
  const std::vector<Note> src = get(source).notes;
  Part& dst = get(target);
  for (const Note& n : src)
    if (n.start >= from && n.start < to)
      dst.notes.push_back({n.start, n.length, n.pitch + semitones, clampVelocity(n.velocity - velocityDrop)});
}

// Writes a straight line of expression values, controller 11, a sixteenth apart. From 40 to 100
// over one quarter gives 40, 55, 70, 85 and 100.
void Song::expression(const std::string& partName, Tick from, Tick to, int v0, int v1) {
  Part& p = get(partName);
  const Tick step = kPpq / 4;
  // No value of a normal ramp is -1, so the first point is written; after that, equal neighbours
  // are left out.
  int last = -1;
  for (Tick t = from; t <= to; t += step) {
    // The divisor is at least 1, so a ramp with from equal to to sets the single value v0.
    const int v = int(std::lround(v0 + double(v1 - v0) * double(t - from) / double(std::max<Tick>(1, to - from))));
    if (v != last) p.controls.push_back({t, 11, std::clamp(v, 0, 127)});
    last = v;
  }
}

namespace {
// Swing moves every off-beat eighth towards the last triplet of its beat;
// times in between are stretched and squeezed to match.
Tick swingTime(Tick t, double swing) {
  if (swing <= 0.0) return t;
  const Tick beatStart = t - t % kPpq;
  const double pos = double(t - beatStart), half = kPpq / 2.0;
  // Swing 0 leaves the off-beat at half the beat and swing 1 moves it to two thirds. At swing 1 a
  // sixteenth at 1/4 of the beat goes to 1/3 and one at 3/4 to 5/6. The beats themselves stay put
  // and the order of times is kept.
  const double swungHalf = half + swing * (kPpq * 2.0 / 3.0 - half);
  const double mapped = pos < half ? pos * swungHalf / half : swungHalf + (pos - half) * (kPpq - swungHalf) / half;
  return beatStart + Tick(std::lround(mapped));
}
}  // namespace

// Works on copies of the notes, so the song stays in straight time and can be encoded again.
// Throws if no end is set or a note starts at or after it.
Bytes Song::toMidi() const {
  if (end_ <= 0) throw std::logic_error(title_ + ": the song has no end");
  std::vector<SmfTrack> tracks(1);
  // Track 0 holds title, meter, key and tempos. This reference is valid only until the loop below
  // adds tracks, as the growing vector may move its elements.
  SmfTrack& conductor = tracks[0];
  conductor.name(title_);
  conductor.timeSignature(0, beatsPerBar_, beatUnit_);
  conductor.keySignature(0, keySharps_, minor_);
  for (const auto& [at, bpm] : tempos_) conductor.tempo(at, bpm);
  for (const Part& p : parts_) {
    SmfTrack& t = tracks.emplace_back();
    t.name(p.name);
    if (p.channel != kDrumChannel) t.controller(0, p.channel, 0, 0);  // GM bank; drum kits pick their own
    t.program(0, p.channel, p.program);
    // The exponent divides by 40 because General MIDI loudness goes with the square of the volume:
    // -12 dB turns a volume of 100 into 50.
    t.controller(0, p.channel, 7, std::clamp(int(std::lround(p.volume * std::pow(10.0, masterDb_ / 40.0))), 0, 127));
    t.controller(0, p.channel, 10, p.pan);
    t.controller(0, p.channel, 91, p.reverb);
    t.controller(0, p.channel, 93, p.chorus);
    // Full expression to begin with, so a part without expression() calls plays at its set volume.
    t.controller(0, p.channel, 11, 127);
    for (const Part::Control& c : p.controls) t.controller(c.at, p.channel, c.number, c.value);

    std::vector<Note> notes;
    for (const Note& n : p.notes) {
      if (n.start >= end_) throw std::logic_error(title_ + ": " + p.name + " has a note after the end");
      const Tick s = swingTime(n.start, p.swing);
      // Start and end are both swung, so a note that filled the gap to the next one still does.
      // The end is cut at the song's end, and at least one tick is kept below.
      const Tick e = std::min(end_, swingTime(n.start + n.length, p.swing));
      notes.push_back({s, std::max<Tick>(1, e - s), n.pitch, n.velocity});
    }
    // A pitch struck again while still sounding is cut where the new one starts.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
      return a.pitch != b.pitch ? a.pitch < b.pitch : a.start < b.start;
    });
    for (std::size_t i = 0; i < notes.size(); ++i) {
      Note& n = notes[i];
      if (i + 1 < notes.size() && notes[i + 1].pitch == n.pitch) {
        Note& next = notes[i + 1];
        // Two notes with the same pitch and start would give two note-ons for one key. The first
        // is folded into the second, which keeps the louder velocity and the longer length, and
        // three or more fold along in the same way.
        if (next.start == n.start) {
          next.velocity = std::max(next.velocity, n.velocity);
          next.length = std::max(next.length, n.length);
          continue;
        }
        // A note at 0 lasting 480 is cut to 240 when its pitch returns at 240; otherwise its late
        // note-off would silence the new note.
        n.length = std::min(n.length, next.start - n.start);
      }
      t.noteOn(n.start, p.channel, n.pitch, n.velocity);
      t.noteOff(n.start + n.length, p.channel, n.pitch);
    }
  }
  return encodeSmf(tracks, kPpq, end_);
}

}  // namespace assetgen::audio
