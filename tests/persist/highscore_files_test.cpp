// "data\local.dat" and "data\global.dat": reading the coded tables as a player's disk may hold
// them, and writing the local ones back byte for byte.
#include "persist/highscore_files.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "game_folder.h"
#include "persist/score_file_format.h"
#include "platform/keys.h"
#include "tests/support/program_fixture.h"

namespace {

// The plain 1000-byte image of a set of tables, built field by field as the file layout has it.
class Plain {
 public:
  Plain() : bytes_(1000, 0) {}
  explicit Plain(Bytes image) : bytes_(std::move(image)) {}
  Plain& name(int difficulty, int row, const Bytes& name) {
    std::fill_n(at(difficulty, row), 16, 0);
    std::copy(name.begin(), name.end(), at(difficulty, row));
    return *this;
  }
  Plain& name(int difficulty, int row, const std::string& text) {
    return name(difficulty, row, Bytes(text.begin(), text.end()));
  }
  Plain& score(int difficulty, int row, int32_t score) {
    const auto v = static_cast<uint32_t>(score);
    for (int b = 0; b < 4; ++b) at(difficulty, row)[16 + b] = static_cast<uint8_t>(v >> (8 * b));
    return *this;
  }
  Plain& row(int difficulty, int row, const std::string& text, int32_t value) {
    return name(difficulty, row, text).score(difficulty, row, value);
  }
  // The file: every byte minus the offset, then the check byte (shifted by checkError).
  Bytes stored(int checkError = 0) const {
    Bytes file;
    unsigned sum = 0;
    for (uint8_t b : bytes_) {
      file.push_back(static_cast<uint8_t>(b - scoreFileOffset));
      sum += file.back();
    }
    file.push_back(static_cast<uint8_t>(sum + checkError));
    return file;
  }
  // What the game keeps of names that run on without their zero: 15 characters.
  void cutRunOnNames() {
    for (int d = 0; d < 5; ++d)
      for (int r = 0; r < 10; ++r)
        if (std::find(at(d, r), at(d, r) + 16, 0) == at(d, r) + 16) at(d, r)[15] = 0;
  }
  const uint8_t* entry(int difficulty, int row) const { return bytes_.data() + 200 * difficulty + 20 * row; }

 private:
  uint8_t* at(int difficulty, int row) { return bytes_.data() + 200 * difficulty + 20 * row; }
  Bytes bytes_;
};

// Tables with something in every field: names with leftovers behind their ending zero,
// negative and very large scores.
Plain sample(uint32_t seed) {
  Plain plain;
  for (int d = 0; d < 5; ++d)
    for (int r = 0; r < 10; ++r) {
      Bytes name = noise(16, seed + 10 * d + r);
      const size_t length = 1 + (r + d) % 12;
      for (size_t i = 0; i < length; ++i) name[i] = static_cast<uint8_t>('A' + (name[i] % 26));
      name[length] = 0;
      plain.name(d, r, name).score(d, r, static_cast<int32_t>(100000 * (5 - d) - 9000 * r - 7 * seed));
    }
  plain.score(0, 9, -250).score(4, 0, INT32_MAX);
  return plain;
}

Plain blank() {
  Plain plain;
  for (int d = 0; d < 5; ++d)
    for (int r = 0; r < 10; ++r) plain.row(d, r, " ", 0);
  return plain;
}

// Every entry of a set against the image, byte for byte.
void expectSet(const HighScoreSet& set, const Plain& plain, const char* which) {
  for (int d = 0; d < 5; ++d)
    for (int r = 0; r < 10; ++r) {
      SCOPED_TRACE(std::string(which) + " table " + std::to_string(d) + " row " + std::to_string(r));
      const HighScoreEntry& e = set[d].entries[r];
      EXPECT_EQ(0, std::memcmp(e.name, plain.entry(d, r), 16)) << "name " << std::string(e.name, strnlen(e.name, 16));
      int32_t score = 0;
      std::memcpy(&score, plain.entry(d, r) + 16, 4);
      EXPECT_EQ(e.score, score);
    }
}

class HighScoreFiles : public InGameFolder {
 protected:
  void SetUp() override {
    InGameFolder::SetUp();
    resetProgram();
  }
};

TEST_F(HighScoreFiles, ReadsBothCodedFiles) {
  const Plain local = sample(1), internet = sample(2);
  writeBytes("data/local.dat", local.stored());
  writeBytes("data/global.dat", internet.stored(+77));  // its check byte is never compared
  ASSERT_TRUE(readHighScores());
  expectSet(highScores.localScores, local, "local");
  expectSet(highScores.internetScores, internet, "internet");
}

TEST_F(HighScoreFiles, WritingWhatWasReadGivesTheSameBytes) {
  const Bytes local = sample(3).stored(), internet = sample(4).stored();
  writeBytes("data/local.dat", local);
  writeBytes("data/global.dat", internet);
  ASSERT_TRUE(readHighScores());
  writeHighScores(true);
  EXPECT_EQ(readBytes("data/local.dat"), local);
  EXPECT_EQ(readBytes("data/global.dat"), internet);
}

TEST_F(HighScoreFiles, AnInsertedAndNamedScoreIsSavedAndReadBack) {
  Plain local = sample(5);
  const int normal = 1;
  const int32_t scores[10] = {900, 800, 800, 500, 0, 0, 0, 0, 0, 0};
  for (int r = 0; r < 10; ++r) local.score(normal, r, scores[r]);
  writeBytes("data/local.dat", local.stored());
  ASSERT_TRUE(readHighScores());

  game.difficulty = normal;
  game.targetScore.set(800);
  game.awardedPoints.set(800);
  insertHighScore(800);
  ASSERT_EQ(game.nameEntryRow, 3) << "below both 800s";
  for (uint32_t key : {vk::LetterA + 25, vk::LetterA + 4, vk::LetterA + 3}) typeNameKey(key);
  finishNameEntry();
  writeHighScores(true);

  // Rows 3 to 8 move down one, the old row 9 is gone, row 3 holds the new entry.
  Plain expected = local;
  for (int r = 9; r > 3; --r)
    expected.name(normal, r, Bytes(local.entry(normal, r - 1), local.entry(normal, r - 1) + 16))
        .score(normal, r, scores[r - 1]);
  expected.row(normal, 3, "ZED", 800);
  EXPECT_EQ(readBytes("data/local.dat"), expected.stored());

  resetProgram();
  ASSERT_TRUE(readHighScores());
  EXPECT_STREQ(highScores.localScores[normal].entries[3].name, "ZED");
  EXPECT_EQ(highScores.localScores[normal].entries[3].score, 800);
}

TEST_F(HighScoreFiles, DamagedOrMissingFiles) {
  const Plain local = sample(6), internet = sample(7), empty = blank();
  const Bytes damaged = noise(1001, 8);
  Bytes decoded(damaged.begin(), damaged.begin() + 1000);
  for (uint8_t& b : decoded) b = static_cast<uint8_t>(b + scoreFileOffset);
  Plain damagedAsRead(decoded);
  damagedAsRead.cutRunOnNames();
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  auto longer = [](Bytes b) {
    const Bytes more = noise(300, 9);
    b.insert(b.end(), more.begin(), more.end());
    return b;
  };

  struct Case {
    const char* what;
    std::optional<Bytes> localFile, internetFile;
    bool starts;
    const Plain *localAsRead, *internetAsRead;
  };
  const Case cases[] = {
      {"both intact", local.stored(), internet.stored(), true, &local, &internet},
      {"no local file", std::nullopt, internet.stored(), true, &empty, &internet},
      {"no Internet file", local.stored(), std::nullopt, true, &local, &empty},
      {"neither file", std::nullopt, std::nullopt, true, &empty, &empty},
      {"a local file without its check byte", cut(local.stored(), 1000), internet.stored(), true, &empty, &internet},
      {"an empty local file", Bytes{}, internet.stored(), true, &empty, &internet},
      {"a short Internet file", local.stored(), cut(internet.stored(), 999), true, &local, &empty},
      {"a local check byte one too high", local.stored(+1), internet.stored(), false, nullptr, nullptr},
      {"a local check byte one too low", local.stored(-1), internet.stored(), false, nullptr, nullptr},
      {"a local file with more behind it", longer(local.stored()), internet.stored(), true, &local, &internet},
      {"an Internet file of noise", local.stored(), damaged, true, &local, &damagedAsRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("data/local.dat");
    std::filesystem::remove("data/global.dat");
    if (c.localFile) writeBytes("data/local.dat", *c.localFile);
    if (c.internetFile) writeBytes("data/global.dat", *c.internetFile);
    resetProgram();
    EXPECT_EQ(readHighScores(), c.starts);
    if (c.localAsRead) expectSet(highScores.localScores, *c.localAsRead, "local");
    if (c.internetAsRead) expectSet(highScores.internetScores, *c.internetAsRead, "internet");
    if (c.localFile) {
      EXPECT_EQ(readBytes("data/local.dat"), *c.localFile) << "reading never changes a file";
    }
    if (c.internetFile) {
      EXPECT_EQ(readBytes("data/global.dat"), *c.internetFile);
    }
  }
}

TEST_F(HighScoreFiles, NamesWithoutTheirZeroOrFullOfControlCharacters) {
  Plain local = sample(10);
  const Bytes runOn = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
  const Bytes control = {1, 2, 3, 7, 8, 9, 10, 13, 27, 31, 127, 0x85, 0xFF, 0x1B, 0x0C, 0};
  local.name(1, 0, runOn).name(1, 1, control);
  writeBytes("data/local.dat", local.stored());
  writeBytes("data/global.dat", local.stored());
  ASSERT_TRUE(readHighScores());

  for (const HighScoreSet* set : {&highScores.localScores, &highScores.internetScores}) {
    EXPECT_EQ(std::string((*set)[1].entries[0].name), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(0, std::memcmp((*set)[1].entries[1].name, control.data(), 16)) << "shown as stored";
  }

  // Saved again, the local file changes only by the cut: the run-on name's last byte is now its zero.
  writeHighScores(true);
  Bytes expected = runOn;
  expected[15] = 0;
  EXPECT_EQ(readBytes("data/local.dat"), local.name(1, 0, expected).stored());
}

TEST_F(HighScoreFiles, AQuitWritesTheLocalFileOnly) {
  const Bytes internet = sample(11).stored();
  writeBytes("data/global.dat", internet);
  ASSERT_TRUE(readHighScores());
  highScores.localScores[2].entries[0].score = 4242;
  highScores.internetScores[2].entries[0].score = 4242;
  writeHighScores(true);
  EXPECT_FALSE(std::filesystem::exists("data/local.dat")) << "a missing local file is not created";
  EXPECT_EQ(readBytes("data/global.dat"), internet);
  EXPECT_EQ(namesIn("data"), std::set<std::string>{"global.dat"});
}

TEST_F(HighScoreFiles, AShortLocalFileIsReplacedByAWholeOne) {
  writeBytes("data/local.dat", {1, 2, 3});
  ASSERT_TRUE(readHighScores());
  highScores.localScores[0].entries[0].score = 25;
  writeHighScores(true);
  EXPECT_EQ(readBytes("data/local.dat"), blank().score(0, 0, 25).stored());
}

// Enters a named score as a finished game does.
void enterNamed(int difficulty, int32_t score, const std::string& name) {
  game.difficulty = difficulty;
  game.awardedPoints.set(score);
  insertHighScore(score);
  ASSERT_GE(game.nameEntryRow, 0) << name;
  for (char c : name) typeNameKey(static_cast<uint8_t>(c));
  finishNameEntry();
}

// Another game in the same folder saves between this one's start and its quit: the save keeps the
// other game's table as the file holds it and adds this run's own rows to it.
TEST_F(HighScoreFiles, ASaveKeepsWhatAnotherGameSavedSince) {
  const int normal = 1, hard = 2;
  Plain start = blank();
  const int32_t scores[10] = {900, 800, 700, 600, 500, 400, 300, 200, 100, 50};
  for (int r = 0; r < 10; ++r) start.row(normal, r, "P" + std::to_string(r), scores[r]);
  // What the other game saved: its own 750 on normal, pushing out the 50.
  Plain other = start;
  for (int r = 9; r > 2; --r) other.row(normal, r, "P" + std::to_string(r - 1), scores[r - 1]);
  other.row(normal, 2, "OTHER", 750);

  struct Case {
    const char* what;
    Bytes fileAtQuit;            // the file as the other game left it
    std::function<void()> play;  // this run's games
    Bytes expected;
  };
  Plain both = other, twoOfOurs = other, untouched = other;
  // Built row by row: 900 800 ZED 750(OTHER) 700 600 500 400 300 200.
  const char* namesBoth[10] = {"P0", "P1", "ZED", "OTHER", "P2", "P3", "P4", "P5", "P6", "P7"};
  const int32_t scoresBoth[10] = {900, 800, 790, 750, 700, 600, 500, 400, 300, 200};
  for (int r = 0; r < 10; ++r) both.row(normal, r, namesBoth[r], scoresBoth[r]);
  twoOfOurs.row(hard, 0, "ANNA", 30).row(hard, 1, "BERT", 30);
  const Case cases[] = {
      {"our row above theirs", other.stored(), [] { enterNamed(normal, 790, "ZED"); }, both.stored()},
      {"two of ours with equal scores on another table, in the order we typed them", other.stored(),
       [] {
         enterNamed(hard, 30, "ANNA");
         enterNamed(hard, 30, "BERT");
       },
       twoOfOurs.stored()},
      {"none of ours: theirs is left as it is", other.stored(), [] {}, untouched.stored()},
      {"the file damaged since: ours is saved", noise(1001, 3), [] { enterNamed(normal, 790, "ZED"); },
       [&] {
         Plain ours = start;
         for (int r = 9; r > 2; --r) ours.row(normal, r, "P" + std::to_string(r - 1), scores[r - 1]);
         ours.row(normal, 2, "ZED", 790);
         return ours.stored();
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetProgram();
    writeBytes("data/local.dat", start.stored());
    ASSERT_TRUE(readHighScores());
    writeBytes("data/local.dat", c.fileAtQuit);
    c.play();
    writeHighScores(true);
    EXPECT_EQ(readBytes("data/local.dat"), c.expected);
  }
}

// Whatever the file held beyond its table is not copied along: the save is one table file.
TEST_F(HighScoreFiles, AnOversizedLocalFileIsSavedAsOneTable) {
  Bytes oversized = sample(12).stored();
  const Bytes tail = noise(200000, 13);
  oversized.insert(oversized.end(), tail.begin(), tail.end());
  writeBytes("data/local.dat", oversized);
  ASSERT_TRUE(readHighScores());
  writeHighScores(true);
  EXPECT_EQ(readBytes("data/local.dat"), sample(12).stored());
}

// A save killed between writing its temporary file and renaming it leaves that file; the next
// start removes it, and nothing that only resembles it.
TEST_F(HighScoreFiles, WhatAStoppedSaveLeftIsRemovedAtStart) {
  writeBytes("data/local.dat", sample(14).stored());
  writeBytes("data/.local.dat.Zq81xY", sample(15).stored());
  writeBytes("data/.local.dat.keep", {1});
  writeBytes("data/.global.dat.Zq81xY", {2});
  ASSERT_TRUE(readHighScores());
  EXPECT_EQ(namesIn("data"), (std::set<std::string>{"local.dat", ".local.dat.keep", ".global.dat.Zq81xY"}));
}

}  // namespace
