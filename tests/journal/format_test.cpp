// The journal container: what the writer puts down reads back exactly; a cut file reads to its
// last whole block; any changed byte, another build and arbitrary junk are refused.
#include "journal/format.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/format_internal.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "journal-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

std::vector<uint8_t> load(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(journal::readFile(path, bytes, error)) << error;
  return bytes;
}

// The bytes frame f appends: a few of its own, varied in length, some repeating.
std::vector<uint8_t> frameEvents(uint32_t f) {
  std::vector<uint8_t> e;
  for (uint32_t i = 0; i < 3 + f % 7; ++i) e.push_back(uint8_t(f * 31 + i * (f % 3)));
  return e;
}

journal::Writer::Options everyFrame() {
  journal::Writer::Options o;
  o.blockBytes = 1;  // every frame ends a block
  return o;
}

// Writes frames 1..frames, each its own block; returns the concatenated events.
std::vector<uint8_t> writeFrames(const std::string& path, uint32_t frames, const journal::Writer::Options& options,
                                 bool keep = false) {
  journal::Writer w(options);
  std::string error;
  EXPECT_TRUE(w.open(path, error)) << error;
  std::vector<uint8_t> all;
  for (uint32_t f = 1; f <= frames; ++f) {
    auto e = frameEvents(f);
    w.append(e.data(), e.size());
    all.insert(all.end(), e.begin(), e.end());
    if (keep && f == frames / 2) w.markKept();
    w.endFrame(f);
  }
  w.close();
  EXPECT_FALSE(w.failed());
  return all;
}

std::vector<uint8_t> eventsUpTo(uint32_t frame) {
  std::vector<uint8_t> all;
  for (uint32_t f = 1; f <= frame; ++f) {
    auto e = frameEvents(f);
    all.insert(all.end(), e.begin(), e.end());
  }
  return all;
}

// The ends of the header and of each record: where a cut reads to exactly its own length.
std::vector<size_t> recordEnds(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> ends;
  for (size_t cut = 0; cut <= bytes.size(); ++cut)
    if (journal::readJournal(bytes.data(), cut).validBytes == cut && cut > 0) ends.push_back(cut);
  return ends;
}

TEST(JournalFormat, RoundTrip) {
  TempDir dir;
  struct Case {
    const char* name;
    uint32_t frames;
    journal::Writer::Options options;
    bool keep;
  };
  journal::Writer::Options oneBlock;
  oneBlock.blockTime = std::chrono::hours(1);
  const Case cases[] = {
      {"no frames", 0, journal::Writer::Options{}, false},
      {"one block", 200, oneBlock, false},
      {"a block a frame, kept", 50, everyFrame(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(std::string(c.name) + ".qrj");
    auto events = writeFrames(path, c.frames, c.options, c.keep);
    auto bytes = load(path);
    auto r = journal::readJournal(bytes.data(), bytes.size());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.events, events);
    EXPECT_EQ(r.lastFrame, c.frames);
    EXPECT_EQ(r.kept, c.keep);
    EXPECT_EQ(r.validBytes, bytes.size());
    EXPECT_EQ(r.header.formatVersion, journal::kFormatVersion);
    EXPECT_EQ(r.header.gameVersion, journal::gameVersion());
    EXPECT_EQ(r.header.rulesVersion, journal::rulesVersion());
    auto s = journal::scanJournalFile(path);
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(s.kept, c.keep);
    EXPECT_EQ(s.size, bytes.size());
  }
}

TEST(JournalFormat, GameVersionIsTheBuildsVersion) {
  EXPECT_STREQ(journal::gameVersion(), QUORIX_TEST_GAME_VERSION);
  EXPECT_NE(journal::rulesFingerprint(), 0u);
}

// A run on virtual time takes no time: its blocks end by frames.
TEST(JournalFormat, BlocksEndByFramesWhenNoTimePasses) {
  TempDir dir;
  journal::Writer::Options o;
  o.blockTime = std::chrono::hours(1);
  writeFrames(dir.file("virtual.qrj"), 1500, o);
  auto bytes = load(dir.file("virtual.qrj"));
  std::vector<uint32_t> frames;
  for (size_t end : recordEnds(bytes)) frames.push_back(journal::readJournal(bytes.data(), end).lastFrame);
  EXPECT_EQ(frames, (std::vector<uint32_t>{0, 600, 1200, 1500, 1500}));  // header, blocks, end mark
}

TEST(JournalFormat, FrameLargerThanABlockIsSplit) {
  TempDir dir;
  std::string path = dir.file("big.qrj");
  journal::Writer::Options o;
  o.compressionLevel = 1;
  journal::Writer w(o);
  std::string error;
  ASSERT_TRUE(w.open(path, error)) << error;
  std::vector<uint8_t> big(20u * 1024 * 1024);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t((i * 2654435761u) >> 13);
  w.append(big.data(), big.size());
  w.endFrame(1);
  w.close();
  auto bytes = load(path);
  auto r = journal::readJournal(bytes.data(), bytes.size());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.complete);
  EXPECT_GT(r.blocks, 2u);
  EXPECT_TRUE(r.events == big);
}

// Cut at every byte: before the end of the header it is refused; after, it reads ok, not
// complete, with exactly the frames of its whole blocks.
TEST(JournalFormat, CutAtEveryByteReadsToItsLastWholeBlock) {
  TempDir dir;
  std::string path = dir.file("cut.qrj");
  const uint32_t frames = 12;
  writeFrames(path, frames, everyFrame(), true);
  auto bytes = load(path);
  auto whole = journal::readJournal(bytes.data(), bytes.size());
  ASSERT_TRUE(whole.ok) << whole.error;
  size_t headerSize = 0;
  uint32_t previousFrame = 0;
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    auto r = journal::readJournal(bytes.data(), cut);
    if (!r.ok) {
      ASSERT_EQ(headerSize, 0u) << "refused after the header read: " << r.error;
      EXPECT_NE(r.error.find("header"), std::string::npos) << r.error;
      EXPECT_TRUE(r.events.empty());
      continue;
    }
    if (headerSize == 0) headerSize = cut;
    EXPECT_FALSE(r.complete);
    EXPECT_LE(r.validBytes, cut);
    EXPECT_GE(r.lastFrame, previousFrame);
    EXPECT_EQ(r.events, eventsUpTo(r.lastFrame));
    previousFrame = r.lastFrame;
  }
  EXPECT_GT(headerSize, 0u);
  EXPECT_EQ(previousFrame, frames);  // the cut just before the end mark holds every frame
  // The header, one boundary per frame's block, the keep mark, the stream's last block.
  EXPECT_EQ(recordEnds(bytes).size(), 1 + frames + 3);  // and the end mark
}

TEST(JournalFormat, EverySingleByteChangeIsRefused) {
  TempDir dir;
  std::string path = dir.file("damage.qrj");
  writeFrames(path, 6, everyFrame(), true);
  const auto bytes = load(path);
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      auto damaged = bytes;
      damaged[at] ^= flip;
      auto r = journal::readJournal(damaged.data(), damaged.size());
      EXPECT_FALSE(r.ok) << "byte " << at << " ^ " << int(flip) << " was not noticed";
      EXPECT_FALSE(r.error.empty());
      EXPECT_TRUE(r.events.empty());
    }
  }
  auto longer = bytes;
  longer.push_back(0);
  auto r = journal::readJournal(longer.data(), longer.size());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("follow the end mark"), std::string::npos) << r.error;
}

TEST(JournalFormat, RecordsCannotBeDroppedOrRepeated) {
  TempDir dir;
  writeFrames(dir.file("a.qrj"), 4, everyFrame());
  auto a = load(dir.file("a.qrj"));
  auto ends = recordEnds(a);
  ASSERT_GE(ends.size(), 4u);
  auto span = [&](size_t from, size_t to) {
    return std::vector<uint8_t>(a.begin() + long(from), a.begin() + long(to));
  };
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  auto header = span(0, ends[0]), block1 = span(ends[0], ends[1]), rest = span(ends[1], a.size());
  const std::vector<uint8_t> cases[] = {
      join({header, rest}),                  // first block dropped
      join({header, block1, block1, rest}),  // first block twice
  };
  for (const auto& bytes : cases) {
    auto r = journal::readJournal(bytes.data(), bytes.size());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("damaged"), std::string::npos) << r.error;
  }
}

// Rewrites the header with other rules or another format version, keeping its checksum right.
std::vector<uint8_t> withHeader(std::vector<uint8_t> bytes, uint32_t version, uint64_t rules) {
  for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(version >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = uint8_t(rules >> (8 * i));
  size_t n = bytes[16] | bytes[17] << 8;
  uint32_t crc = journal::crc32(0, bytes.data(), 18 + n);
  for (int i = 0; i < 4; ++i) bytes[18 + n + i] = uint8_t(crc >> (8 * i));
  return bytes;
}

TEST(JournalFormat, RefusedWithAClearMessage) {
  TempDir dir;
  writeFrames(dir.file("j.qrj"), 3, everyFrame());
  auto good = load(dir.file("j.qrj"));
  auto junk = std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"not a journal", junk, "not a Quorix journal"},
      {"magic only", {good.begin(), good.begin() + 4}, "ends inside its header"},
      {"other rules", withHeader(good, journal::kFormatVersion, journal::rulesVersion() + 1), "other rules"},
      // What a build from before rules versions wrote there: its fingerprint, shown as such.
      {"a fingerprint of old", withHeader(good, journal::kFormatVersion, 0x3b24dec126bfd695ull),
       "rules 3b24dec126bfd695; this is version"},
      {"another format version", withHeader(good, 2, journal::rulesVersion()), "format version 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = journal::readJournal(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    // Only a journal of other rules says so: the score service answers it apart from a forgery.
    EXPECT_EQ(r.otherRules, std::string(c.name) == "other rules" || std::string(c.name) == "a fingerprint of old");
  }
  auto r = journal::readJournal(nullptr, 10);
  EXPECT_FALSE(r.ok);
}

// A journal named on a command line may be anything: what is not a regular file is refused at
// once (a FIFO never hangs the replay), with the reason after the file's name.
TEST(JournalFormat, ReadFileRefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo.qrj").c_str(), 0600), 0);
  fs::create_directory(dir.file("folder.qrj"));
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"fifo.qrj", "not a regular file"},
      {"folder.qrj", "not a regular file"},
      {"missing.qrj", "No such file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(journal::readFile(dir.file(c.name), bytes, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
  }
}

TEST(JournalWriter, RefusesToOverwriteAndReportsAMissingFolder) {
  TempDir dir;
  std::string path = dir.file("x.qrj");
  writeFrames(path, 1, everyFrame());
  auto before = load(path);
  journal::Writer w;
  std::string error;
  bool existed = false;
  EXPECT_FALSE(w.open(path, error, existed));
  EXPECT_TRUE(existed);
  EXPECT_EQ(load(path), before);
  EXPECT_FALSE(w.open(dir.file("no/such/folder.qrj"), error, existed));
  EXPECT_FALSE(existed);
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  w.append("x", 1);  // a writer that is not open takes appends and does nothing
  w.endFrame(1);
  w.close();
}

// When writing fails the game plays on: one line on stderr, the rest dropped, and what was
// written still reads back to its last whole block.
TEST(JournalWriter, AFailedWriteTurnsRecordingOffOnce) {
  TempDir dir;
  std::string path = dir.file("full.qrj");
  journal::Writer::Options o = everyFrame();
  o.maxFileBytes = 200;
  journal::Writer w(o);
  std::string error;
  ASSERT_TRUE(w.open(path, error)) << error;
  testing::internal::CaptureStderr();
  for (uint32_t f = 1; f <= 100; ++f) {
    auto e = frameEvents(f);
    w.append(e.data(), e.size());
    w.endFrame(f);
  }
  w.close();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("recording off"), std::string::npos) << err;
  EXPECT_NE(err.find(path), std::string::npos) << err;
  auto bytes = load(path);
  EXPECT_LE(bytes.size(), 200u);
  auto r = journal::readJournal(bytes.data(), bytes.size());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.complete);
  EXPECT_GT(r.lastFrame, 0u);
  EXPECT_EQ(r.events, eventsUpTo(r.lastFrame));
}

// A process killed outright leaves a journal that reads back to its last written block.
TEST(JournalWriter, KilledProcessLeavesAReadableJournal) {
  TempDir dir;
  std::string path = dir.file("killed.qrj");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    journal::Writer::Options o;
    o.blockTime = std::chrono::milliseconds(5);
    journal::Writer w(o);
    std::string error;
    if (!w.open(path, error)) _exit(1);
    for (uint32_t f = 1;; ++f) {
      auto e = frameEvents(f);
      w.append(e.data(), e.size());
      w.endFrame(f);
      if (f == 2000) (void)!write(ready[1], "x", 1);
      usleep(20);
    }
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // Wait (however slow the machine) until the writer's thread has put frame 2000 on disk, then
  // kill the writer in the middle of its work.
  uint32_t written = 0;
  for (int i = 0; i < 3000 && written < 2000; ++i) {
    usleep(10 * 1000);
    auto partial = load(path);
    auto seen = journal::readJournal(partial.data(), partial.size());
    if (seen.ok) written = seen.lastFrame;
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_GE(written, 2000u) << "the writer never wrote frame 2000";
  auto bytes = load(path);
  auto r = journal::readJournal(bytes.data(), bytes.size());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.complete);
  EXPECT_GE(r.lastFrame, 2000u);
  EXPECT_EQ(r.events, eventsUpTo(r.lastFrame));
}

// A journal of this build made by hand: each block the next flush of one compressed stream of
// zeros, its record claiming what it holds, with every checksum right.
std::vector<uint8_t> craftedZeros(const std::vector<size_t>& blockSizes) {
  using namespace journal::detail;
  const std::string header = encodeHeader();
  std::vector<uint8_t> file(header.begin(), header.end());
  const uint32_t headerCrc = get32(file.data() + file.size() - 4);
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  for (size_t i = 0; i < blockSizes.size(); ++i) {
    const std::vector<uint8_t> zeros(blockSizes[i]);
    ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
    std::vector<uint8_t> out(ZSTD_compressBound(zeros.size()) + 64);
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    const bool last = i + 1 == blockSizes.size();
    EXPECT_EQ(ZSTD_compressStream2(cctx, &ob, &in, last ? ZSTD_e_end : ZSTD_e_flush), 0u);
    uint8_t h[kRecordHeader];
    put32(h, kBlock);
    put32(h + 4, uint32_t(i + 1));
    put32(h + 8, uint32_t(ob.pos));
    put32(h + 12, uint32_t(zeros.size()));
    put32(h + 16, journal::crc32(0, out.data(), ob.pos));
    put32(h + 20, recordCrc(headerCrc, uint32_t(i), h));
    file.insert(file.end(), h, h + kRecordHeader);
    file.insert(file.end(), out.data(), out.data() + ob.pos);
  }
  ZSTD_freeCCtx(cctx);
  return file;
}

// A reader holds no more than the file can honestly hold: claims beyond a block's or the file's
// compressed bytes, or beyond what a replay reads, are refused before they are allocated, with
// the real cause.
TEST(JournalFormat, ClaimsBeyondWhatTheFileHoldsAreRefused) {
  constexpr size_t MiB = 1024 * 1024;
  journal::ReadOptions twoMiB;
  twoMiB.maxEvents = 2 * MiB;
  TempDir dir;
  journal::Writer::Options plain;
  plain.compressionLevel = 1;
  std::vector<uint8_t> varied(3 * MiB);
  for (size_t i = 0; i < varied.size(); ++i) varied[i] = uint8_t((i * 2654435761u) >> 13);
  {
    journal::Writer w(plain);
    std::string error;
    ASSERT_TRUE(w.open(dir.file("varied.qrj"), error)) << error;
    w.append(varied.data(), varied.size());
    w.endFrame(1);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    journal::ReadOptions options;
    const char* message;  // nullptr: read
  };
  const Case cases[] = {
      {"16 blocks of 16 MiB of zeros", craftedZeros(std::vector<size_t>(16, 16 * MiB)), {}, "more than a block holds"},
      {"blocks of 1 MiB of zeros, each within its own ratio",
       craftedZeros(std::vector<size_t>(40, MiB)),
       {},
       "more than a journal of"},
      {"a few blocks of zeros within the floor", craftedZeros(std::vector<size_t>(3, MiB)), {}, nullptr},
      {"more events than the reader takes", load(dir.file("varied.qrj")), twoMiB, "more than the 2 MiB a replay reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = journal::readJournal(c.bytes.data(), c.bytes.size(), c.options);
    if (c.message == nullptr) {
      EXPECT_TRUE(r.ok) << r.error;
      continue;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    EXPECT_TRUE(r.events.empty());
  }
}

// The writer stops where a reader would: what it wrote reads back, cut, with a line that says why.
TEST(JournalWriter, StopsAtWhatAReaderTakes) {
  constexpr size_t MiB = 1024 * 1024;
  std::vector<uint8_t> varied(3 * MiB);
  for (size_t i = 0; i < varied.size(); ++i) varied[i] = uint8_t((i * 2654435761u) >> 13);
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    uint64_t maxEventBytes;
    const char* line;
  };
  const Case cases[] = {
      {"more events than a replay reads", varied, 2 * MiB, "as many events as a replay reads (2 MiB)"},
      {"zeros that compress beyond what a reader takes", std::vector<uint8_t>(64 * MiB), 256 * MiB,
       "compress further than a reader takes"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".qrj");
    journal::Writer::Options o;
    o.compressionLevel = 1;
    o.maxEventBytes = c.maxEventBytes;
    journal::Writer w(o);
    std::string error;
    ASSERT_TRUE(w.open(path, error)) << error;
    testing::internal::CaptureStderr();
    w.append(c.frame.data(), c.frame.size());
    w.endFrame(1);
    w.close();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    journal::ReadOptions options;
    options.maxEvents = c.maxEventBytes;
    const auto bytes = load(path);
    const auto r = journal::readJournal(bytes.data(), bytes.size(), options);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.complete);
    EXPECT_GT(r.events.size(), 0u);
    EXPECT_TRUE(std::equal(r.events.begin(), r.events.end(), c.frame.begin()));
  }
}

}  // namespace
