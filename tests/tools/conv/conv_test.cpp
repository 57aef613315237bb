// The converter (conv) and the web-entrance program, run as the game runs them: as processes,
// judged by exit status, standard error and the files they leave.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "platform/common/bmp.h"

namespace {

namespace fs = std::filesystem;

// Status stays -1 when the program was killed by a signal, and also when fork or waitpid fails, so
// a crash can never match the exit codes 0, 1 and 2 the tests expect.
struct Outcome {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string err;
  std::string out;
};

// Runs program with args in cwd; standard input is empty.
Outcome run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
  // cwd has to be an absolute path: the child opens these names after its chdir, while the parent
  // reads them from its own directory. They lie in the folder under test, so they must be gone
  // again before a test lists it.
  const fs::path errFile = cwd / ".stderr.capture", outFile = cwd / ".stdout.capture";
  const pid_t pid = fork();
  // The child leaves only through execv or _exit. A plain exit would run the test process's exit
  // handlers and flush its copied stdio buffers a second time.
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // execv wants non-const pointers but does not change the strings. The first entry is the
    // program path itself, and the list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // There is no PATH search, and a relative program path would be looked up from cwd. execv
    // returns only when it fails, so 127 means the program could not be started, as 126 means the
    // folder could not be entered.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  // The pid > 0 test comes first because waitpid(-1) would wait for any child after a failed fork.
  // There is no time limit, so a program that hangs also hangs the test.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.status = WEXITSTATUS(status);
  // Reads a capture file whole and deletes it. If the child never created the file, the result is
  // an empty string and the remove does nothing.
  auto slurp = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fs::remove(p);
    return s;
  };
  o.err = slurp(errFile);
  o.out = slurp(outFile);
  return o;
}

// A file that is missing or unreadable gives an empty vector, not an error, so callers check the
// size before they index into the bytes.
std::vector<std::uint8_t> readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the bytes are in place before a program is started on them.
void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
void writeText(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// The test picture: smooth colour ramps that JPEG keeps well, on an odd size so BMP rows need padding.
constexpr int kW = 37, kH = 23;
// Channel 0 rises from left to right, channel 1 from top to bottom, and channel 2 along the
// diagonal. At x = 18 channel 0 is 18 * 255 / 36 = 127. Channel 2 runs from 128 - 44 = 84 at the
// bottom left to 128 + 72 = 200 at the top right, so nothing wraps in the cast.
std::uint8_t pattern(int x, int y, int c) {
  return static_cast<std::uint8_t>(c == 0 ? x * 255 / (kW - 1) : c == 1 ? y * 255 / (kH - 1) : 128 + (x - y) * 2);
}

// Compresses the pattern in memory, so the tests need no picture files. A grey picture takes
// channel 1 as its only component, and comparisons with the pattern must do the same.
std::vector<std::uint8_t> makeJpeg(bool grey = false, bool progressive = false) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer and may replace it as the data grows, so buffer and size are
  // valid only after jpeg_finish_compress. Destroying the compressor does not release it; the
  // caller must free it.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kW;
  cinfo.image_height = kH;
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that has to be set before this call. Quality and
  // progression adjust the defaults, so they have to come after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Sized for three components; a grey row fills only the first kW bytes.
  std::vector<std::uint8_t> row(kW * 3);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < (grey ? 1 : 3); ++c) row[x * (grey ? 1 : 3) + c] = pattern(x, y, grey ? 1 : c);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  free(buffer);
  return out;
}

// The same library's own decode, rows from the top, RGB: what the bitmap must hold exactly.
std::vector<std::uint8_t> decodeJpeg(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  // The library reads straight from the vector without copying it, so jpeg must outlive the
  // decompressor.
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  // Must be set between reading the header and starting to decompress. It makes a grey picture
  // come out as three equal channels, so callers can treat grey and colour alike.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // The output size is known only once jpeg_start_decompress has run.
  std::vector<std::uint8_t> rgb(cinfo.output_width * cinfo.output_height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = &rgb[cinfo.output_scanline * cinfo.output_width * 3];
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

// An arithmetic-coded grey picture of the stated size: quantisation table, frame, one scan of the
// given data, and the end marker when `end`. Two zero bytes of data make a whole small picture,
// since the decoder pads a scan that meets a marker; that is all the data a huge one has too.
std::vector<std::uint8_t> arithmeticJpeg(unsigned width, unsigned height, bool end = true) {
  // The segment length counts itself: 2 length bytes, 1 table byte and the 64 entries appended
  // next make 67.
  std::vector<std::uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  j.insert(j.end(), 64, 1);
  // Height comes before width, each as two bytes with the high one first: 4097 is 0x1001 and is
  // stored as 0x10, 0x01. Sizes above 65535 would lose their upper bits.
  const std::vector<std::uint8_t> frame = {0xFF,
                                           0xC9,
                                           0,
                                           11,
                                           8,
                                           std::uint8_t(height >> 8),
                                           std::uint8_t(height),
                                           std::uint8_t(width >> 8),
                                           std::uint8_t(width),
                                           1,
                                           1,
                                           0x11,
                                           0};
  const std::vector<std::uint8_t> scan = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0, 0, 0};
  j.insert(j.end(), frame.begin(), frame.end());
  j.insert(j.end(), scan.begin(), scan.end());
  if (end) j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

// A JPEG with the size in its start-of-frame marker (baseline or progressive) replaced.
std::vector<std::uint8_t> claimingSize(std::vector<std::uint8_t> jpeg, unsigned width, unsigned height) {
  // Works on its own copy and changes only the first frame marker found. Height sits 5 bytes after
  // the marker's start and width 7 bytes after it, so the i + 8 bound keeps all four writes inside
  // the vector. The compressed data still describes the original size.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = std::uint8_t(height >> 8);
      jpeg[i + 6] = std::uint8_t(height);
      jpeg[i + 7] = std::uint8_t(width >> 8);
      jpeg[i + 8] = std::uint8_t(width);
      break;
    }
  return jpeg;
}

// A progressive JPEG that ends, with its end marker, right after its first scan.
std::vector<std::uint8_t> firstScanOnly(const std::vector<std::uint8_t>& jpeg) {
  // Inside compressed data a 0xFF byte is followed by a stuffed zero, so this pair marks a real
  // start of scan there. Everything from the second one on is dropped. A picture with a single
  // scan is returned unchanged.
  int scans = 0;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && ++scans == 2) {
      std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + i);
      cut.insert(cut.end(), {0xFF, 0xD9});
      return cut;
    }
  return jpeg;
}

// Reads four bytes, lowest first, without a bounds check: 54, 0, 0, 0 gives 54. The top byte is
// widened to unsigned before the shift, because a value of 128 or more would not fit a signed int
// once moved up 24 bits.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Names only, not descending into subfolders. Dot files are included, so a hidden temporary file
// left behind shows up when two listings are compared.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Gives each test its own empty folder with a data subfolder, and runs the converter with that
// folder as its current directory, so relative arguments resolve inside it.
class ConvTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // The process id and test name keep tests that run in parallel apart. Since process ids are
    // reused, the folder is cleared before it is created.
    dir = fs::temp_directory_path() / ("conv_test_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
  }
  void TearDown() override { fs::remove_all(dir); }
  Outcome conv(const std::vector<std::string>& args) { return run(CONV_PROGRAM, args, dir); }
};

TEST_F(ConvTest, WritesABottomUpBitmapOfTheDecodedPicture) {
  // Baseline colour, baseline grey and progressive colour. The same file names serve all three
  // rounds, so each starts by overwriting the previous picture.
  for (auto [grey, progressive] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
    const std::vector<std::uint8_t> jpeg = makeJpeg(grey, progressive);
    writeFile(dir / "data" / "pic.jpg", jpeg);
    writeText(dir / "data" / "pic.bmp", "an older picture");  // replaced on success

    // Relative paths from the game folder, as the game's start-up check runs it.
    const Outcome o = conv({"-bmp", "data/pic.jpg", "data/pic.bmp"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // An exact match, so a temporary file left beside the result fails the test too.
    EXPECT_EQ(listing(dir / "data"), (std::set<std::string>{"pic.jpg", "pic.bmp"}));

    const std::vector<std::uint8_t> bmp = readFile(dir / "data" / "pic.bmp");
    // Fatal on purpose: the header checks below index into these bytes.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    // The pixels begin right after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(le32(bmp, 10), 54u);
    EXPECT_EQ(le32(bmp, 14), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(le32(bmp, 18), std::uint32_t(kW));
    EXPECT_EQ(le32(bmp, 22), std::uint32_t(kH));  // positive: bottom-up
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(le32(bmp, 30), 0u);  // uncompressed
    // Each row is padded to a multiple of four bytes: 37 * 3 = 111 becomes 112, so the file has 54
    // + 112 * 23 = 2630 bytes.
    EXPECT_EQ(bmp.size(), 54u + (kW * 3 + 3) / 4 * 4 * kH);

    const platform::BmpResult read = platform::loadBmp((dir / "data" / "pic.bmp").string());
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.image.width, kW);
    ASSERT_EQ(read.image.height, kH);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pixel arrays.
    EXPECT_TRUE(read.image.rgb == decodeJpeg(jpeg)) << "bitmap differs from the decoded JPEG";
    // And close to what was painted: the decode is right way up and the right way round.
    long worst = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c) {
          // The exact comparison above cannot show a mistake shared with decodeJpeg, so this one
          // goes back to the painted values. An upside-down picture would be off by 255 in channel
          // 1 of the top row, far beyond the 24 allowed for compression loss.
          const long want = pattern(x, y, grey ? 1 : c), got = read.image.rgb[(y * kW + x) * 3 + c];
          worst = std::max(worst, std::labs(want - got));
        }
    EXPECT_LE(worst, 24) << (grey ? "grey" : "colour") << (progressive ? ", progressive" : "");
  }
}

// Arithmetic coding and the largest allowed size are still pictures.
TEST_F(ConvTest, ArithmeticCodingAndTheLargestSizeConvert) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> jpeg;
    std::uint32_t width, height;
  } cases[] = {
      {"arithmetic-coded", arithmeticJpeg(16, 16), 16, 16},
      {"arithmetic-coded, 4096 x 8", arithmeticJpeg(4096, 8), 4096, 8},
  };
  // Both cases write the same out.bmp. Their widths differ, so a result left over from the first
  // case would fail the second one's check.
  for (const Case& c : cases) {
    writeFile(dir / "in.jpg", c.jpeg);
    const Outcome o = conv({"-bmp", "in.jpg", "out.bmp"});
    ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
    const std::vector<std::uint8_t> bmp = readFile(dir / "out.bmp");
    ASSERT_GE(bmp.size(), 54u) << c.name;
    EXPECT_EQ(le32(bmp, 18), c.width) << c.name;
    EXPECT_EQ(le32(bmp, 22), c.height) << c.name;
  }
}

// A conversion killed between writing and renaming leaves a temporary file; the next run into
// the same folder removes it, and only it.
TEST_F(ConvTest, WhatAStoppedConversionLeftIsRemoved) {
  writeFile(dir / "data" / "pic.jpg", makeJpeg());
  // The hidden name contains the output's own name, which is how this file differs from the one
  // for other.bmp below. That one must survive, since it may belong to a different conversion.
  writeText(dir / "data" / ".pic.bmp.x9YzQ1", "half a picture");
  writeText(dir / "data" / ".other.bmp.x9YzQ1", "not ours to take");
  ASSERT_EQ(conv({"-bmp", "data/pic.jpg", "data/pic.bmp"}).status, 0);
  EXPECT_EQ(listing(dir / "data"), (std::set<std::string>{"pic.jpg", "pic.bmp", ".other.bmp.x9YzQ1"}));
}

TEST_F(ConvTest, ImageMagickReadsTheBitmapToo) {
  // The shell's status is non-zero when the command is not found; the test is then skipped, not
  // failed.
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const std::vector<std::uint8_t> jpeg = makeJpeg();
  writeFile(dir / "pic.jpg", jpeg);
  ASSERT_EQ(conv({"-bmp", "pic.jpg", "pic.bmp"}).status, 0);
  const std::string rgbOut = (dir / "pic.rgb").string();
  // The rgb: format is bare 8-bit samples without a header, rows from the top, so the file can be
  // compared directly with decodeJpeg. The quotes keep a folder name with spaces in one piece.
  ASSERT_EQ(std::system(("convert '" + (dir / "pic.bmp").string() + "' -depth 8 'rgb:" + rgbOut + "'").c_str()), 0);
  EXPECT_TRUE(readFile(rgbOut) == decodeJpeg(jpeg));
}

TEST_F(ConvTest, FailuresExplainThemselvesAndLeaveTheOutputAlone) {
  const std::vector<std::uint8_t> jpeg = makeJpeg(), progressive = makeJpeg(false, true);
  // Takes the first n bytes; n must not exceed the picture's size.
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + n); };
  std::vector<std::uint8_t> zeroWidth = jpeg;
  for (std::size_t i = 0; i + 8 < zeroWidth.size(); ++i)
    if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {  // start of frame: height, width follow
      zeroWidth[i + 7] = zeroWidth[i + 8] = 0;
      break;
    }
  std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};

  struct Case {
    const char* name;
    std::vector<std::uint8_t> input;  // written to in.jpg unless absent
    bool absent = false;
  } cases[] = {
      {"missing input", {}, true},
      {"empty input", {}},
      {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"a bitmap", bmp},
      {"only the start marker", cut(2)},
      {"cut in the headers", cut(100)},
      {"cut in the middle", cut(jpeg.size() / 2)},
      {"cut ten bytes short", cut(jpeg.size() - 10)},
      {"missing its end marker", cut(jpeg.size() - 2)},
      {"a frame of width 0", zeroWidth},
      {"progressive, cut in its last scan",
       std::vector<std::uint8_t>(progressive.begin(), progressive.end() - progressive.size() / 8)},
      // libjpeg pads each of these silently: no warning tells that the data ran out.
      {"progressive, ended after its first scan", firstScanOnly(progressive)},
      {"arithmetic-coded, its data running out without an end marker", arithmeticJpeg(16, 16, false)},
      // Larger than the game can show: refused on the header, before a pixel is decoded.
      {"arithmetic-coded, 104 bytes claiming 63990 x 16128", arithmeticJpeg(63990, 16128)},
      {"arithmetic-coded, one pixel wider than allowed", arithmeticJpeg(4097, 16)},
      {"baseline, one pixel higher than allowed", claimingSize(jpeg, kW, 4097)},
      {"progressive, claiming 20000 x 20000", claimingSize(progressive, 20000, 20000)},
  };
  for (const Case& c : cases) {
    // Every case runs twice: without an earlier output, where none may appear, and with one, which
    // must keep its content.
    for (bool existing : {false, true}) {
      // Both files are removed first, so that neither the input nor the output of the previous
      // round can influence this one.
      fs::remove(dir / "in.jpg");
      if (!c.absent) writeFile(dir / "in.jpg", c.input);
      fs::remove(dir / "out.bmp");
      if (existing) writeText(dir / "out.bmp", "the old picture");
      // Taken once the inputs are in place. run deletes its capture files before it returns, so
      // any difference afterwards was made by the converter.
      const std::set<std::string> before = listing(dir);

      const Outcome o = conv({"-bmp", "in.jpg", "out.bmp"});
      // Status 1 is a failed conversion; wrong arguments give 2 and a crash gives -1, so neither
      // passes for a proper refusal.
      EXPECT_EQ(o.status, 1) << c.name;
      EXPECT_NE(o.err.find("in.jpg"), std::string::npos) << c.name << ": " << o.err;
      EXPECT_EQ(listing(dir), before) << c.name << ": files left behind";
      // The listing compares names only, so an overwritten old picture would go unnoticed without
      // this look at its content.
      if (existing) {
        const std::vector<std::uint8_t> now = readFile(dir / "out.bmp");
        EXPECT_EQ(std::string(now.begin(), now.end()), "the old picture") << c.name;
      }
    }
  }
}

TEST_F(ConvTest, InputThatIsNoFileOrOutputThatCannotBeWrittenFails) {
  writeFile(dir / "in.jpg", makeJpeg());
  // The output name is taken by a folder that is not empty, so it can be neither replaced by a
  // file nor removed as an empty directory.
  fs::create_directories(dir / "occupied.bmp" / "inside");
  // Nothing ever writes to this FIFO. A plain blocking open for reading would wait forever, and
  // the test with it.
  ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Text that must occur somewhere in standard error, so the message names the path at fault.
    const char* mentions;
  } cases[] = {
      {"input is a directory", {"-bmp", "data", "out.bmp"}, "data"},
      // Opened without waiting for a writer, and refused.
      {"input is a FIFO", {"-bmp", "fifo.jpg", "out.bmp"}, "fifo.jpg: not a regular file"},
      {"output directory missing", {"-bmp", "in.jpg", "nowhere/out.bmp"}, "nowhere/out.bmp"},
      {"output is a directory", {"-bmp", "in.jpg", "occupied.bmp"}, "occupied.bmp"},
  };
  for (const Case& c : cases) {
    const std::set<std::string> before = listing(dir);
    const Outcome o = conv(c.args);
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_NE(o.err.find(c.mentions), std::string::npos) << c.name << ": " << o.err;
    EXPECT_EQ(listing(dir), before) << c.name;
  }
  // listing does not look into subfolders, so the folder's content is checked separately.
  EXPECT_TRUE(fs::is_directory(dir / "occupied.bmp" / "inside"));
}

TEST_F(ConvTest, WrongArgumentsPrintTheUsage) {
  // The input exists and is a valid picture, so only the arguments can be the reason for the
  // refusal.
  writeFile(dir / "in.jpg", makeJpeg());
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-bmp"},
      {"-bmp", "in.jpg"},
      {"-png", "in.jpg", "out.bmp"},
      {"in.jpg", "out.bmp"},
      {"-bmp", "in.jpg", "out.bmp", "extra"},
  };
  for (const auto& args : cases) {
    const Outcome o = conv(args);
    EXPECT_EQ(o.status, 2) << args.size() << " arguments";
    EXPECT_NE(o.err.find("usage: conv -bmp"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
  }
}

// It does nothing with what the game gives it; it answers the questions every program answers.
TEST(WebEntrance, EndsAtOnceWithNothingDoneWhateverItIsGiven) {
  const fs::path dir = fs::temp_directory_path() / ("webentrance_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The out and err texts are beginnings, not whole outputs, so what follows the program's name in
  // the version line is left open.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // how standard output begins ("" for nothing)
    const char* err;
  } cases[] = {
      {{"215", "Quorix_is1"}, 0, "", ""},
      {{}, 0, "", ""},
      {{"", "x y", std::string(5000, 'a')}, 0, "", ""},
      {{"--help"}, 0, "usage: PalvexWebEntrance", ""},
      {{"--version"}, 0, "PalvexWebEntrance (Quorix) ", ""},
      {{"-1", "/etc/passwd"}, 2, "", "PalvexWebEntrance: unknown option '-1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    const Outcome o = run(WEBENTRANCE_PROGRAM, c.args, dir);
    EXPECT_EQ(o.status, c.status);
    // Every string starts with "", so the second half is needed: when nothing is expected, the
    // stream must be truly empty. The next line does the same for standard error.
    EXPECT_TRUE(o.out.starts_with(c.out) && (*c.out || o.out.empty())) << o.out;
    EXPECT_TRUE(o.err.starts_with(c.err) && (*c.err || o.err.empty())) << o.err;
    // This holds for a program that writes nothing because run has already deleted its own two
    // capture files.
    EXPECT_TRUE(fs::is_empty(dir)) << "it left a file";
  }
  // There is no fixture here to clean up. The checks above are all non-fatal, so a failed one
  // still reaches this line.
  fs::remove_all(dir);
}

}  // namespace
