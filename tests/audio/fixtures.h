// Small builders for crafted sound and music files: RIFF chunks, WAV images, standard MIDI files.
// Each writes exactly the bytes asked for, so a test can also build damaged files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fixtures {

// The log lines written while `body` runs, without their tick prefixes.
template <typename F>
std::vector<std::string> logged(F body) {
  testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  std::istringstream lines(testing::internal::GetCapturedStdout());
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line.substr(line.find("] ") + 2));
  return out;
}

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
inline Bytes be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes filled(size_t n, uint8_t value) { return Bytes(n, value); }

// ---- RIFF / WAVE

// A chunk: identifier, body size (the body's own unless stated), body and, for an odd body, a pad byte.
inline Bytes chunk(const std::string& id, const Bytes& body, bool pad = true, int64_t statedSize = -1) {
  Bytes c = text(id) + le32(statedSize >= 0 ? uint32_t(statedSize) : uint32_t(body.size())) + body;
  if (pad && (body.size() & 1)) c.push_back(0);
  return c;
}

// "RIFF", the RIFF size (4 + the chunks, unless stated) and "WAVE", then the chunks.
inline Bytes riffWave(const Bytes& chunks, int64_t statedSize = -1) {
  return text("RIFF") + le32(statedSize >= 0 ? uint32_t(statedSize) : uint32_t(4 + chunks.size())) + text("WAVE") +
         chunks;
}

// A PCM "fmt " body of 16 bytes (or cut to `size`).
inline Bytes fmtBody(uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 16, uint16_t tag = 1) {
  const uint16_t align = uint16_t(channels * bits / 8);
  Bytes b = le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
  b.resize(size, 0);
  return b;
}

inline void append16(Bytes& b, int16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)}); }

inline Bytes samples16(std::initializer_list<int16_t> values) {
  Bytes b;
  for (int16_t v : values) append16(b, v);
  return b;
}

// A well-formed 16-bit WAV of interleaved samples.
inline Bytes wav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& values) {
  Bytes data;
  for (int16_t v : values) append16(data, v);
  return riffWave(chunk("fmt ", fmtBody(channels, rate, 16)) + chunk("data", data));
}

// ---- standard MIDI files

inline Bytes vlq(uint32_t v) {
  Bytes out{uint8_t(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
  return out;
}

inline Bytes event(uint32_t delta, std::initializer_list<uint8_t> message) { return vlq(delta) + Bytes(message); }
inline Bytes tempo(uint32_t delta, uint32_t usPerQuarter) {
  return event(delta,
               {0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)});
}
inline Bytes endOfTrack(uint32_t delta) { return event(delta, {0xFF, 0x2F, 0x00}); }

inline Bytes mtrk(const Bytes& events) { return text("MTrk") + be32(uint32_t(events.size())) + events; }

inline Bytes smf(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
  Bytes out = text("MThd") + be32(6) + be16(format) + be16(uint16_t(tracks.size())) + be16(division);
  for (const Bytes& t : tracks) out = out + mtrk(t);
  return out;
}

// A short tune: a piano note, a bass note and a drum hit, `quarters` quarter notes long at 120
// beats a minute (500 ms a quarter note), 96 ticks a quarter note.
inline Bytes tune(uint32_t quarters) {
  const uint32_t q = 96;
  Bytes t = event(0, {0xC0, 0}) + event(0, {0xC1, 33}) + event(0, {0x90, 60, 100}) + event(0, {0x91, 36, 100}) +
            event(0, {0x99, 38, 110});
  t = t + event(q * quarters, {0x80, 60, 0}) + event(0, {0x81, 36, 0}) + event(0, {0x89, 38, 0}) + endOfTrack(0);
  return smf(0, q, {t});
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes readFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A fresh folder under the system's temporary folder, removed again by the destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    path_ = std::filesystem::temp_directory_path() /
            ("quorix-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

// Runs with the current directory changed to `dir`, then changes back.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

}  // namespace fixtures
