// "config.ini" through whole runs: what the game starts with, and what leaving it writes.
#include "persist/settings.h"

#include "tables.h"
#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

// Gives the bytes of a settings file with these field values. The three padding bytes follow the
// frame-rate byte, so a test can check that a save keeps them; padding is indexed without a check
// and must hold at least three bytes.
Bytes record(int32_t difficulty, int32_t track, int32_t source, uint8_t fps, Bytes padding = {0, 0, 0}) {
  const SettingsBytes b = settingsBytes(
      SettingsRecord{difficulty, track, source, fps, {padding[0], padding[1], padding[2]}});
  return Bytes(b.begin(), b.end());
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The settings as a dump shows them, filled by position: {2, 5, 1, true} is difficulty 2, track 5,
// source 1, frame rate shown.
struct Seen {
  int difficulty, track, source;
  bool showFps;
};

void expectSeen(const Json& state, const Seen& s) {
  EXPECT_EQ(state["difficulty"], s.difficulty);
  EXPECT_EQ(state["currentTrack"], s.track);
  EXPECT_EQ(state["musicSource"], s.source);
  EXPECT_EQ(state["showFps"], s.showFps);
}

TEST(Settings, WhatTheGameStartsWithAndSavesAtQuit) {
  // With the 16 bytes of a record this makes the 100-byte file; the fixed seed gives the same tail
  // on every run.
  const Bytes tail = noise(84, 5);
  struct Case {
    const char* what;
    // nullopt means no file at all, unlike empty Bytes, which writes a file of length 0.
    std::optional<Bytes> file;
    Seen seen;
    std::optional<Bytes> saved;
  };
  // Fields the file lacks or holds out of range start at their defaults 1, 0, 1, 1. The 7 bytes
  // give difficulty 2 and, from 5, 0, 0 and a default zero as the top byte, track 5. A save writes
  // at least a whole record and keeps the padding and whatever follows it.
  const Case cases[] = {
      {"no file: defaults, and none is created", std::nullopt, {1, 0, 1, true}, std::nullopt},
      {"an empty file", Bytes{}, {1, 0, 1, true}, record(1, 0, 1, 1)},
      {"7 bytes", Bytes{2, 0, 0, 0, 5, 0, 0}, {2, 5, 1, true}, record(2, 5, 1, 1)},
      {"100 bytes",
       concat(record(3, 9, 1, 0, {7, 8, 9}), tail),
       {3, 9, 1, false},
       concat(record(3, 9, 1, 0, {7, 8, 9}), tail)},
      {"every field out of range",
       record(7, 12, 3, 2, {0xAA, 0xBB, 0xCC}),
       {1, 0, 1, true},
       record(1, 0, 1, 1, {0xAA, 0xBB, 0xCC})},
      {"megahard, MIDI track 9, no frame rate", record(4, 9, 1, 0), {4, 9, 1, false}, record(4, 9, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder copy;
    // The copied folder comes with a config.ini, which would spoil the case without a file.
    copy.remove("config.ini");
    if (c.file) copy.write("config.ini", *c.file);
    const GameRun run = runGame(copy, "wait 100\ndump ../state.json\n" + std::string(quitScript));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.has("exit 0")) << run.log;
    expectSeen(copy.dump("state.json"), c.seen);
    EXPECT_EQ(copy.exists("config.ini"), c.saved.has_value());
    if (c.saved) {
      EXPECT_EQ(copy.read("config.ini"), *c.saved);
    }
  }
}

TEST(Settings, ACdTrackIsNotResumed) {
  if (!std::filesystem::exists(CD_IMAGE)) GTEST_SKIP() << "no test disc image at " << CD_IMAGE;
  // Both tracks come back as 1, in the running game and in the file saved at quit, while the other
  // fields and the padding stay.
  for (int32_t track : {5, 99}) {
    SCOPED_TRACE("saved CD track " + std::to_string(track));
    GameFolder copy;
    copy.write("config.ini", record(2, track, 0, 0, {1, 2, 3}));
    const GameRun run = runGame(copy, "wait 100\ndump ../state.json\n" + std::string(quitScript),
                                {std::string("QUORIX_CD_IMAGE=") + CD_IMAGE});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.has("cd play 1")) << run.log;
    expectSeen(copy.dump("state.json"), {2, 1, 0, false});
    EXPECT_EQ(copy.read("config.ini"), record(2, 1, 0, 0, {1, 2, 3}));
  }
}

TEST(Settings, QuittingOrClosingTheWindowSavesTheChoices) {
  // On the options page: the difficulty one up (normal to hard), the frame rate off.
  const std::string changeOptions =
      "wait 100\nkey press DOWN\nkey press RETURN\nwait 50\n"
      "key press RETURN\nkey press DOWN\nkey press RETURN\nwait 50\nkey press ESCAPE\nwait 50\ndump ../state.json\n";
  struct Case {
    const char* what;
    std::string leave;
    bool saved;
  };
  // The dropped game's script simply ends after the dump, so nothing triggers a save and the old
  // file must remain.
  const Case cases[] = {
      {"F12", quitScript, true},
      {"a click on the Exit item", "mouse 400 380\nwait 50\nclick left\nwait 3500\n", true},
      {"the window closed by the system", "close\nwait 100\n", true},
      {"the game dropped", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder copy;
    const Bytes before = record(1, 0, 1, 1, {4, 5, 6});
    copy.write("config.ini", before);
    const GameRun run = runGame(copy, changeOptions + c.leave);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The dump is taken before leaving, so the changed options show in all four cases, saved or
    // not.
    expectSeen(copy.dump("state.json"), {2, 0, 1, false});
    EXPECT_EQ(copy.read("config.ini"), c.saved ? record(2, 0, 1, 0, {4, 5, 6}) : before);
  }
}

}  // namespace
