// The ten MIDI tracks read back with an independent Standard MIDI File reader:
// structure, length from the tempo map, drums on channel 10, no hanging notes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/bytes.h"
#include "audio/tracks.h"
#include "generated.h"

using namespace assetgen_audio_test;

namespace {

// What one pass over a file yields. When error is set, the other fields hold just what was read up
// to that point, so callers check it first.
struct MidiSummary {
  int format = -1, division = 0;
  std::vector<std::pair<long, long>> tempos;  // tick, microseconds per quarter
  long endTick = 0;
  std::set<int> noteChannels;
  int hangingNotes = 0, strayNoteOffs = 0;
  std::string error;  // empty when the file parsed
};

// Walks the header and then each track chunk, stopping at the first structural fault with its
// reason in error. Musical faults, hanging notes and stray note-offs, are counted instead, for the
// caller to judge.
MidiSummary readMidi(const assetgen::audio::Bytes& b) {
  MidiSummary m;
  auto fail = [&](const std::string& why) {
    m.error = why;
    return m;
  };
  if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) || be32(b, 4) != 6) return fail("no MThd header");
  m.format = int(be16(b, 8));
  const unsigned tracks = be16(b, 10);
  m.division = int(be16(b, 12));
  std::size_t pos = 14;
  for (unsigned t = 0; t < tracks; ++t) {
    if (pos + 8 > b.size() || std::memcmp(b.data() + pos, "MTrk", 4)) return fail("missing MTrk " + std::to_string(t));
    const std::size_t end = pos + 8 + be32(b, pos + 4);
    if (end > b.size()) return fail("track chunk runs past the end");
    std::size_t i = pos + 8;
    long tick = 0;
    int status = 0;
    bool ended = false;
    // Notes sounding now, counted per channel and key, so that two overlapping notes of one pitch
    // need two note-offs. The map starts anew with each track: a note has to end in the track that
    // began it.
    std::map<std::pair<int, int>, int> sounding;
    // Reads a variable-length number, seven bits a byte with the top bit set on all but the last:
    // 0x81 0x48 gives 1 * 128 + 72 = 200. Returns -1 when the track ends first or a fourth byte
    // still asks for more.
    auto varLen = [&]() {
      long v = 0;
      for (int n = 0; n < 4 && i < end; ++n) {
        const int c = b[i++];
        v = v << 7 | (c & 0x7f);
        if (!(c & 0x80)) return v;
      }
      return -1L;
    };
    while (i < end) {
      if (ended) return fail("events after end of track");
      const long delta = varLen();
      if (delta < 0 || i >= end) return fail("bad delta time");
      tick += delta;
      // A byte without the top bit is already event data under running status, so it is left
      // unread and the previous status applies again.
      if (b[i] & 0x80)
        status = b[i++];
      else if (!status)
        return fail("running status without a status");
      if (status == 0xff) {
        const int type = b[i++];
        const long len = varLen();
        if (len < 0 || i + std::size_t(len) > end) return fail("bad meta event");
        if (type == 0x2f) ended = true;
        // The tempo is a 24-bit big-endian number of microseconds per quarter note: 07 A1 20 is
        // 500000, or 120 beats a minute.
        if (type == 0x51 && len == 3) m.tempos.push_back({tick, long(b[i]) << 16 | long(b[i + 1]) << 8 | b[i + 2]});
        i += std::size_t(len);
        // Meta and sysex events cancel running status, so a data byte straight after one is
        // reported as an error.
        status = 0;
      } else if (status == 0xf0 || status == 0xf7) {
        const long len = varLen();
        if (len < 0) return fail("bad sysex");
        i += std::size_t(len);
        status = 0;
      } else {
        const int kind = status & 0xf0, ch = status & 0x0f;
        // Program change and channel pressure carry one data byte, the other channel events two.
        const int dataBytes = kind == 0xc0 || kind == 0xd0 ? 1 : 2;
        if (i + std::size_t(dataBytes) > end) return fail("truncated channel event");
        const int key = b[i], vel = dataBytes == 2 ? b[i + 1] : 0;
        i += std::size_t(dataBytes);
        // A note-on with velocity 0 counts as a note-off and falls to the branch below.
        if (kind == 0x90 && vel > 0) {
          ++sounding[{ch, key}];
          m.noteChannels.insert(ch);
        } else if (kind == 0x80 || kind == 0x90) {
          if (sounding[{ch, key}] > 0)
            --sounding[{ch, key}];
          else
            ++m.strayNoteOffs;
        }
      }
    }
    if (!ended) return fail("track " + std::to_string(t) + " has no end-of-track event");
    for (const auto& [note, n] : sounding) m.hangingNotes += n;
    // Tracks run side by side, so the piece lasts as long as its longest track.
    m.endTick = std::max(m.endTick, tick);
    pos = end;
  }
  if (pos != b.size()) return fail("bytes after the last track");
  return m;
}

double secondsOf(const MidiSummary& m) {
  auto tempos = m.tempos;
  // Until a first tempo event the standard's 120 beats a minute apply.
  if (tempos.empty() || tempos.front().first != 0) tempos.insert(tempos.begin(), {0, 500000});
  double us = 0;
  for (std::size_t k = 0; k < tempos.size(); ++k) {
    // A tempo holds until the next one or the end of the piece. With 480 ticks a quarter, 960
    // ticks at 500000 microseconds make 1000000, one second. The entries must be in tick order.
    const long to = k + 1 < tempos.size() ? std::min(tempos[k + 1].first, m.endTick) : m.endTick;
    if (to > tempos[k].first) us += double(to - tempos[k].first) * double(tempos[k].second) / m.division;
  }
  return us / 1e6;
}

void checkTrack(const std::string& file) {
  const MidiSummary m = readMidi(assetgen::audio::readFileBytes(generated().data / file));
  ASSERT_EQ(m.error, "") << file;
  EXPECT_EQ(m.format, 1);
  EXPECT_GT(m.division, 0);
  // A set top bit would mark a division given in SMPTE frames.
  EXPECT_LT(m.division, 0x8000) << "ticks per quarter, not SMPTE";
  const double seconds = secondsOf(m);
  EXPECT_GE(seconds, 60.0) << file;
  EXPECT_LE(seconds, 180.0) << file;
  // Channels are numbered from 0 in the file, so channel 10 is 9 here.
  EXPECT_TRUE(m.noteChannels.count(9)) << "drums on channel 10";
  EXPECT_GE(m.noteChannels.size(), 3u);
  EXPECT_EQ(m.hangingNotes, 0) << "notes still sounding at the loop point";
  EXPECT_EQ(m.strayNoteOffs, 0);
}

TEST(MusicTest, EachIsAPlayableGeneralMidiTrackOfOneToThreeMinutes) {
  for (int i = 0; i < 10; ++i) {
    const std::string file = "music" + std::to_string(i) + ".mid";
    SCOPED_TRACE(file);
    checkTrack(file);
  }
}

// The reader itself must reject what a damaged file looks like.
TEST(MidiReaderTest, RejectsDamagedFiles) {
  // The smallest accepted file: format 1, one track, 480 ticks a quarter, and a 4-byte track
  // holding a zero delta and the end-of-track event. Each damaged copy below differs from it in
  // one byte.
  const assetgen::audio::Bytes good = {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 1, 0,    1,    1,
                                       0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xff, 0x2f, 0};
  EXPECT_EQ(readMidi(good).error, "");
  auto longer = good;
  longer[21] = 5;  // chunk length one past the end
  EXPECT_NE(readMidi(longer).error, "");
  auto noEnd = good;
  noEnd[24] = 0x01;  // a text event instead of end of track
  EXPECT_NE(readMidi(noEnd).error, "");
}

// The game's track record holds artist and title in 20 bytes each, zero included.
TEST(TrackTableTest, RecordsFitTheGamesTable) {
  const auto& table = assetgen::audio::trackTable();
  ASSERT_EQ(table.size(), 10u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].file);
    EXPECT_EQ(std::string(table[i].file), "music" + std::to_string(i) + ".mid");
    for (const char* text : {table[i].artist, table[i].title}) {
      EXPECT_GT(std::strlen(text), 0u);
      EXPECT_LE(std::strlen(text), 19u) << text;
      for (const char* c = text; *c; ++c) EXPECT_TRUE(*c >= 0x20 && *c < 0x7f) << text;
    }
  }
}

}  // namespace
