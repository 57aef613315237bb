// The recording and playback layer on its own, on the headless backend: what a recording holds
// plays back as the same answers, and the first call the journal does not hold is refused with
// the call and the frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/journal/events.h"
#include "platform/journal/seam.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace {

// Keeps a recording in memory, with successive appends joined in call order, so that a test can
// hand the bytes straight to startPlayback, or cut and damage them first.
struct BufferSink : seam::Sink {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> frames;
  void append(const void* data, size_t size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  void endFrame(uint32_t frame) override { frames.push_back(frame); }
};

// Everything a call gave back, as text, so that a recording and its playback compare as one.
using Probe = std::function<std::string()>;

// Puts all seven fields into the text, so a playback that loses any one of them, down to the
// milliseconds, compares unequal.
std::string answerOf(const platform::LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d.%d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                t.milliseconds);
  return text;
}

// The order matters: some probes move the clock, the cursor or a key for the ones after them.
// Those steps return a string too, so that answer i always belongs to probe i.
std::vector<std::string> runProbes(const std::vector<Probe>& probes) {
  std::vector<std::string> answers;
  for (const Probe& probe : probes) answers.push_back(probe());
  return answers;
}

// Runs the probes against the live backend while the layer records. The caller gets two views of
// the same calls: the answers as text through `answers`, and the journal's bytes as the result.
std::vector<uint8_t> record(const std::vector<Probe>& probes, std::vector<std::string>& answers) {
  BufferSink sink;
  seam::startRecording(sink);
  answers = runProbes(probes);
  seam::finishRecording();
  return sink.bytes;
}

// Recording and playback are switched on through free functions and outlast a test body. Ending
// both here keeps a test that an ASSERT leaves early, or one that never stops its own playback,
// from affecting the next.
class Seam : public ::testing::Test {
 protected:
  void TearDown() override {
    seam::stopPlayback();
    seam::abandonRecording();
  }
};

// Each case: what the backend is made to answer, then the calls; playback must give the same.
TEST_F(Seam, PlaybackGivesTheRecordedAnswers) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<Probe> probes;
  };
  const auto ticks = [] { return std::to_string(platform::tickCount()); };
  const auto cursor = [] {
    int x = 0, y = 0;
    platform::getCursorPos(x, y);
    return std::to_string(x) + "," + std::to_string(y);
  };
  // Lists only the nonzero entries, as index=value: an entry 5 holding 128 reads "5=128 ". A
  // refused read has its own word, so it can't pass for a keyboard with no key down.
  const auto keys = [] {
    uint8_t state[256];
    if (!platform::readKeyboardState(state)) return std::string("refused");
    std::string down;
    for (int i = 0; i < 256; ++i)
      if (state[i]) down += std::to_string(i) + "=" + std::to_string(state[i]) + " ";
    return down;
  };
  const std::vector<Case> cases = {
      {"the tick counter wraps",
       [] { headless::setStartTick(0xFFFFFFF0u); },
       {ticks,
        [] {
          // The start is 16 ticks short of 2^32, so 40 more leave 24 in 32 bits.
          headless::advance(40);
          return std::to_string(platform::tickCount());
        },
        ticks}},
      {"local and current time move with the ticks",
       [] { headless::setStartTime(1700000000); },
       {[] { return answerOf(platform::localTime()); },
        [] {
          // A day of milliseconds plus 123, so that both the date and the milliseconds have to
          // change in the answer.
          headless::advance(86400123);
          return answerOf(platform::localTime());
        },
        [] { return std::to_string(platform::currentTimeSeconds()); }}},
      {"the cursor, moved and not",
       [] {},
       {cursor, cursor,
        [] {
          // Two reads stand before this move and two after it, so the journal has to reproduce an
          // unchanged position as well as a new one.
          headless::setCursor(799, 599);
          return std::string();
        },
        cursor, cursor}},
      {"keyboard state: refused, then keys going down and up",
       [] {},
       {keys, [] { return std::to_string(platform::createKeyboardDevice()); },
        [] { return std::to_string(platform::claimKeyboard()); },
        [] {
          headless::setKeyDown(scan::Left, true);
          headless::setKeyDown(scan::Space, true);
          return std::string();
        },
        keys, keys,
        [] {
          // Only Left goes up. Space is still held, so the last read has to differ from the one
          // before without being empty.
          headless::setKeyDown(scan::Left, false);
          return std::string();
        },
        keys}},
      {"files as read: present, missing",
       [] { std::fclose(std::fopen("seam_probe.txt", "w")); },
       {[] {
          // The file was created with nothing in it, so presence is judged by the result itself
          // and not by its length. Only a missing file gives "none".
          const auto bytes = platform::readFileStart("seam_probe.txt", 64);
          return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("none");
        },
        [] { return platform::readFileStart("no such file", 64) ? std::string("some") : std::string("none"); },
        [] { return std::to_string(platform::canOpenForReading("no such file")); }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before arrange, which may set a start of its own, as the wrapping case does. Otherwise
    // the ticks of one case would carry over into the next.
    headless::setStartTick(0);
    c.arrange();
    // The window is set up before the recording starts, because playback below repeats the probes
    // alone and has to find only their calls in the journal.
    platform::createWindow("Quorix", [](const platform::Message&) -> long { return 0; });
    platform::showWindow();
    std::vector<std::string> recorded;
    const std::vector<uint8_t> events = record(c.probes, recorded);

    // The backend now answers otherwise; playback must not ask it.
    headless::setStartTick(12345);
    headless::setCursor(1, 2);
    headless::setKeyDown(scan::Right, true);
    seam::startPlayback(events.data(), events.size(), {});
    std::vector<std::string> played;
    // The probes' own headless steps run again here and do move the backend, but the answers still
    // have to be the recorded ones.
    for (const Probe& probe : c.probes) played.push_back(probe());
    // Asked before stopPlayback, while there is still a position to ask about. It catches recorded
    // events that the same probes left unread.
    EXPECT_TRUE(seam::playbackAtEnd());
    seam::stopPlayback();
    // The backend lives on into the next case, whose recording would otherwise start with this key
    // held.
    headless::setKeyDown(scan::Right, false);
    EXPECT_EQ(played, recorded);
  }
}

TEST_F(Seam, MessagesComeBackInOrderWithTheirContents) {
  headless::setStartTick(0);
  platform::createWindow("Quorix", [](const platform::Message&) -> long { return 0; });
  // The button's position packs 123 into the low 16 bits and 456 into the high ones, 29,884,539 in
  // all, so losing either half shows. Quit comes last, with a nonzero value to check.
  const std::vector<platform::Message> sent = {
      {platform::MessageType::KeyDown, vk::F12, 0},
      {platform::MessageType::LeftButtonDown, 0, 123 | (456 << 16)},
      {platform::MessageType::ActivateApp, 0, 0},
      {platform::MessageType::Quit, 9, 0},
  };
  BufferSink sink;
  seam::startRecording(sink);
  for (const auto& m : sent) headless::post(m);
  std::vector<platform::Message> got;
  // Records five peeks and four gets, the last peek finding the queue empty. The playback below
  // has to ask in this same alternation.
  while (platform::peekMessage()) {
    platform::Message m;
    platform::getMessage(m);
    got.push_back(m);
  }
  seam::finishRecording();
  ASSERT_EQ(got.size(), sent.size());

  seam::startPlayback(sink.bytes.data(), sink.bytes.size(), {});
  for (const auto& expected : sent) {
    ASSERT_TRUE(platform::peekMessage());
    platform::Message m;
    // Quit is the one message for which getMessage returns false, and playback has to keep that
    // result too.
    EXPECT_EQ(platform::getMessage(m), expected.type != platform::MessageType::Quit);
    EXPECT_EQ(m.type, expected.type);
    EXPECT_EQ(m.value, expected.value);
    EXPECT_EQ(m.position, expected.position);
  }
  EXPECT_FALSE(platform::peekMessage());
}

// What playback says when the core asks for something else, or for more than the journal holds.
TEST_F(Seam, RefusesTheFirstCallTheJournalDoesNotHold) {
  uint64_t frame = 0;
  // The counter is a lambda without captures, so it reaches the local through a static pointer.
  static uint64_t* framePointer = &frame;
  seam::setFrameCounter([] { return *framePointer; });
  headless::setStartTick(0);
  BufferSink sink;
  seam::startRecording(sink);
  platform::tickCount();
  platform::peekMessage();
  // Passes true, unlike the other tests: the case that calls past the end expects the refusal to
  // mention "quit".
  seam::finishRecording(true, 0);
  const std::vector<uint8_t> complete = sink.bytes;

  struct Case {
    const char* name;
    std::vector<uint8_t> events;
    seam::PlaybackOptions options;
    std::function<void()> calls;
    bool refused;  // else it ends
    // Fragments that must each occur in the message; the wording around them is free.
    std::vector<std::string> said;
  };
  // Bytes are dropped from the end until the last one equal to Kind::Peek, which then goes too,
  // leaving the tick before it.
  std::vector<uint8_t> cut = complete;
  while (!cut.empty() && cut.back() != static_cast<uint8_t>(seam::Kind::Peek)) cut.pop_back();
  cut.pop_back();  // the journal stops before the peek
  std::vector<uint8_t> damaged = complete;
  damaged[2] = 0xFF;  // the tick's varint never ends where it should
  // With complete set, the cases below expect Refused. The cut journal is played with default
  // options, and there running out is Ended.
  seam::PlaybackOptions completeJournal;
  completeJournal.complete = true;
  const std::vector<Case> cases = {
      {"another call than the one recorded",
       complete,
       completeJournal,
       [] {
         // This call matches the journal; the next asks for the cursor where a peek was recorded,
         // and the message has to name both.
         platform::tickCount();
         int x, y;
         platform::getCursorPos(x, y);
       },
       true,
       {"frame 7", "getCursorPos", "peekMessage"}},
      {"a call past a run that had quit",
       complete,
       completeJournal,
       [] {
         platform::tickCount();
         platform::peekMessage();
         platform::tickCount();
       },
       true,
       {"frame 7", "tickCount", "quit"}},
      {"a cut journal ends where it was cut",
       cut,
       {},
       [] {
         platform::tickCount();
         platform::peekMessage();
       },
       false,
       {"frame 7", "cut short", "peekMessage"}},
      {"damaged events",
       damaged,
       completeJournal,
       [] {
         platform::tickCount();
         platform::tickCount();
       },
       true,
       {"damaged"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame = 7;
    std::string said;
    bool refused = false;
    try {
      seam::startPlayback(c.events.data(), c.events.size(), c.options);
      c.calls();
      // Reached only if nothing was thrown.
      ADD_FAILURE() << "played on";
    } catch (const seam::Refused& e) {
      refused = true;
      said = e.what();
    } catch (const seam::Ended& e) {
      said = e.what();
    }
    // The exception leaves the playback open, and the next case starts its own.
    seam::stopPlayback();
    EXPECT_EQ(refused, c.refused) << said;
    for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << said;
  }
  // The counter reads a local of this test, so it has to go before the test returns.
  seam::setFrameCounter(nullptr);
}

}  // namespace
