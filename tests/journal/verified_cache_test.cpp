// The cache of replay results beside the journals: a listing replays only what it has not seen
// under this build and these data files, and a cache file that is damaged or hostile is ignored,
// never believed beyond its own key.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/replays.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

std::string hex(const journal::Sha256& h) {
  std::string s;
  char two[3];
  for (uint8_t b : h) {
    std::snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}

TEST(Sha256, MatchesTheStandardDigestAcrossBlockEdges) {
  struct Case {
    size_t size;  // "abc" for 3, else bytes i * 31 + 7
    const char* digest;
  };
  const Case cases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
      {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
      {63, "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076"},
      {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
      {65, "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0"},
      {119, "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe"},
      {1000, "5097e7d587352f5097062ae679f37bda5802d9f875aba14c8cb4d1a188ada179"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.size);
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    if (c.size == 3) bytes = {'a', 'b', 'c'};
    EXPECT_EQ(hex(journal::sha256(bytes.data(), bytes.size())), c.digest) << c.size << " bytes";
  }
}

// A game folder with a data file and a replays folder of journals, and a verifier that counts
// its calls and answers from the journal's size, as a replay answers from its bytes.
class VerifiedCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game() / "data");
    fs::create_directories(replays());
    writeFile(game() / "data/Blocks.bmp", "BM picture");
    for (int i = 0; i < 3; ++i) putJournal(i, 100 + 50 * i);
  }

  fs::path game() const { return tmp_.path() / "game"; }
  fs::path replays() const { return game() / "replays"; }
  fs::path cacheFile() const { return replays() / journal::kVerifiedCacheFile; }
  static std::string name(int i) { return "20261218-10000" + std::to_string(i) + ".qrj"; }

  // A journal of `events` bytes of events, written by the real writer.
  void putJournal(int i, size_t events) {
    const fs::path path = replays() / name(i);
    fs::remove(path);
    journal::Writer w;
    std::string error;
    ASSERT_TRUE(w.open(path.string(), error)) << error;
    std::vector<uint8_t> bytes(events);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 13 + events);
    w.append(bytes.data(), bytes.size());
    w.endFrame(1);
  }

  std::vector<journal::VerifiedReplay> list() {
    return journal::verifyReplays(
        replays().string(),
        [this](const std::vector<uint8_t>& bytes) {
          ++verified;
          journal::VerifyResult r;
          r.ok = refuse == 0;
          if (refuse > 0) {
            --refuse;
            r.error = "no memory";
            return r;
          }
          r.complete = true;
          r.games.push_back({2, static_cast<int32_t>(bytes.size()), "ZED", 77, 981173106, true});
          return r;
        },
        game().string());
  }

  // Lists, and says how many journals were replayed for it; each listing must say the same.
  int replayedForListing() {
    verified = 0;
    const auto listed = list();
    EXPECT_EQ(listed.size(), 3u);
    for (const auto& l : listed) {
      EXPECT_TRUE(l.result.ok) << l.file.name << ": " << l.result.error;
      EXPECT_TRUE(l.result.complete);
      EXPECT_TRUE(l.result.error.empty());
      EXPECT_EQ(l.result.games.size(), 1u);
      if (l.result.games.size() != 1) continue;
      const journal::FinishedGame& g = l.result.games[0];
      EXPECT_EQ(g.score, static_cast<int32_t>(l.file.size)) << l.file.name;
      EXPECT_EQ(g.difficulty, 2);
      EXPECT_EQ(g.name, "ZED");
      EXPECT_EQ(g.frame, 77u);
      EXPECT_EQ(g.endedAt, 981173106);
      EXPECT_TRUE(g.enteredLocalTable);
    }
    return verified;
  }

  testsupport::TempFolder tmp_{"verified-cache"};
  int verified = 0;
  int refuse = 0;  // the next this many replays are refused
};

TEST_F(VerifiedCacheTest, ASecondListingReplaysNothingAndAChangedJournalIsReplayedAgain) {
  EXPECT_EQ(replayedForListing(), 3);
  EXPECT_TRUE(fs::is_regular_file(cacheFile()));
  EXPECT_EQ(replayedForListing(), 0);
  // A byte changed in place (same name and size), then another journal under the name.
  std::string edited = readFile(replays() / name(1));
  edited[edited.size() / 2] ^= 0x01;
  writeFile(replays() / name(1), edited);
  EXPECT_EQ(replayedForListing(), 1);
  putJournal(1, 151);
  EXPECT_EQ(replayedForListing(), 1);
  EXPECT_EQ(replayedForListing(), 0);
}

TEST_F(VerifiedCacheTest, OtherDataFilesReplayEveryJournalAgain) {
  EXPECT_EQ(replayedForListing(), 3);
  struct Change {
    const char* what;
    const char* file;
    const char* bytes;  // nullptr: removed
    int replayed;
  };
  const Change changes[] = {
      {"a picture changed", "Blocks.bmp", "BM another picture", 3},
      {"the same again", "Blocks.bmp", "BM another picture", 0},
      {"a sound added", "Boom.wav", "RIFF", 3},
      {"a song with its name in capitals", "MUSIC0.MID", "MThd", 3},
      {"a picture removed", "Blocks.bmp", nullptr, 3},
      {"the score file rewritten by a game", "local.dat", "scores", 0},
      {"another file", "notes.txt", "hello", 0},
  };
  for (const Change& c : changes) {
    if (c.bytes)
      writeFile(game() / "data" / c.file, c.bytes);
    else
      fs::remove(game() / "data" / c.file);
    EXPECT_EQ(replayedForListing(), c.replayed) << c.what;
  }
}

TEST_F(VerifiedCacheTest, ARefusedReplayIsNotKept) {
  refuse = 1;
  verified = 0;
  list();
  EXPECT_EQ(verified, 3);
  EXPECT_EQ(replayedForListing(), 1);
  EXPECT_EQ(replayedForListing(), 0);
}

TEST_F(VerifiedCacheTest, ADamagedOrHostileCacheIsIgnoredAndWrittenAnew) {
  ASSERT_EQ(replayedForListing(), 3);
  const std::string good = readFile(cacheFile());
  // The first entry's games count, after the magic, version, count, key and complete flag.
  const size_t gamesAt = 8 + 4 + 4 + 32 + 8 + 8 + 32 + 4;
  // A cache whose checksum holds but whose first entry claims more games than it has.
  auto withChecksum = [](std::string bytes) {
    bytes.resize(bytes.size() - 4);
    const uint32_t crc = journal::crc32(0, bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(crc >> (8 * i));
    return bytes;
  };
  std::string manyGames = good;
  for (size_t i = 0; i < 4; ++i) manyGames[gamesAt + i] = '\xff';
  std::string longName = good;
  longName[gamesAt + 4 + 8 + 3] = '\x7f';  // the high byte of the first game's name length
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  std::string otherVersion = good;
  otherVersion[8] = 2;
  struct Damage {
    const char* what;
    std::string bytes;
  };
  const Damage damages[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 7)},
      {"a byte changed", flipped},
      {"bytes after it", good + "x"},
      {"a text file", "20261218-100000.qrj ok 999999\n"},
      {"another format version", withChecksum(otherVersion)},
      {"more games claimed than held", withChecksum(manyGames)},
      {"a name longer than any", withChecksum(longName)},
      {"larger than a cache can be", std::string(journal::kMaxVerifiedCache + 1, '\0')},
  };
  for (const Damage& d : damages) {
    writeFile(cacheFile(), d.bytes);
    EXPECT_EQ(replayedForListing(), 3) << d.what;
    EXPECT_TRUE(readFile(cacheFile()) == good) << d.what << ": not written anew";
  }
  // Not a file at all: it cannot be replaced, and every listing is still right.
  fs::remove(cacheFile());
  fs::create_directory(cacheFile());
  EXPECT_EQ(replayedForListing(), 3);
  EXPECT_EQ(replayedForListing(), 3);
}

TEST_F(VerifiedCacheTest, EntriesAnswerOnlyForTheirOwnKey) {
  journal::VerifyKey key;
  key.journal = journal::sha256(reinterpret_cast<const uint8_t*>("journal"), 7);
  key.size = 7;
  key.rulesFingerprint = journal::rulesFingerprint();
  key.dataFiles = journal::dataFilesHash(game().string());
  journal::VerifyResult ok;
  ok.ok = true;
  ok.games.push_back({1, 500, "ACE", 10, 1, false});
  {
    journal::VerifiedCache cache(replays().string());
    cache.put(key, ok);
    ASSERT_TRUE(cache.save());
  }
  journal::VerifiedCache cache(replays().string());
  ASSERT_NE(cache.find(key), nullptr);
  EXPECT_EQ(cache.find(key)->games[0].score, 500);
  struct Other {
    const char* what;
    void (*change)(journal::VerifyKey&);
  };
  const Other others[] = {
      {"another rules build", [](journal::VerifyKey& k) { k.rulesFingerprint ^= 1; }},
      {"other bytes", [](journal::VerifyKey& k) { k.journal[31] ^= 1; }},
      {"another size", [](journal::VerifyKey& k) { k.size += 1; }},
      {"other data files", [](journal::VerifyKey& k) { k.dataFiles[0] ^= 1; }},
  };
  for (const Other& o : others) {
    journal::VerifyKey other = key;
    o.change(other);
    EXPECT_EQ(cache.find(other), nullptr) << o.what;
  }
}

// A journal replayed under ever other data files, until its results fill the cache: what this
// listing found is written before them.
TEST_F(VerifiedCacheTest, AFullCacheKeepsWhatTheListingUsed) {
  journal::VerifyKey key;
  key.journal = journal::sha256(reinterpret_cast<const uint8_t*>("journal"), 7);
  key.size = 7;
  key.rulesFingerprint = journal::rulesFingerprint();
  journal::VerifyResult ok;
  ok.ok = true;
  const size_t enough = journal::kMaxVerifiedCache / 80;
  {
    journal::VerifiedCache cache(replays().string());
    for (size_t i = 0; i < enough; ++i) {
      key.dataFiles = journal::sha256(reinterpret_cast<const uint8_t*>(&i), sizeof i);
      key.dataFiles[0] = 0;  // all before the one used below
      cache.put(key, ok);
    }
    ASSERT_TRUE(cache.save());
  }
  EXPECT_LE(fs::file_size(cacheFile()), journal::kMaxVerifiedCache);
  key.dataFiles.fill(0xff);
  {
    journal::VerifiedCache cache(replays().string());
    EXPECT_GT(cache.size(), enough / 2);
    EXPECT_LT(cache.size(), enough);
    EXPECT_EQ(cache.find(key), nullptr);
    cache.put(key, ok);
    ASSERT_TRUE(cache.save());
  }
  journal::VerifiedCache cache(replays().string());
  EXPECT_NE(cache.find(key), nullptr);
}

TEST_F(VerifiedCacheTest, KeepsOnlyTheJournalsStillThereAndClearsLeftTemporaries) {
  ASSERT_EQ(replayedForListing(), 3);
  const size_t full = readFile(cacheFile()).size();
  fs::remove(replays() / name(2));
  writeFile(replays() / ".verified.cache.Ab12Cd", "left by a listing that was stopped");
  writeFile(replays() / ".verified.cache.keep", "not one of ours");
  verified = 0;
  EXPECT_EQ(list().size(), 2u);
  EXPECT_EQ(verified, 0);
  EXPECT_LT(readFile(cacheFile()).size(), full);
  EXPECT_FALSE(fs::exists(replays() / ".verified.cache.Ab12Cd"));
  EXPECT_TRUE(fs::exists(replays() / ".verified.cache.keep"));
  EXPECT_EQ(journal::VerifiedCache(replays().string()).size(), 2u);
}

}  // namespace
