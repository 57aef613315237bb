// What the verifier process loads at its start, which every submission pays for: the game's
// core and libXon, but none of the sound, display or synthesizer libraries a replay never uses
// (libXon opens SDL, and the synthesizer FluidSynth, only when they first play).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The libraries the dynamic loader maps for `program`, as it lists them without running it.
std::string librariesAtStart(const std::string& program) {
  const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + program + "'";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return "";
  std::string listed;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) listed.append(buffer, n);
  pclose(out);
  return listed;
}

TEST(VerifierStart, LoadsNoSoundDisplayOrSynthesizerLibrary) {
  const std::string listed = librariesAtStart(QUORIX_SCORES_VERIFIER);
  ASSERT_NE(listed.find("libXon.so"), std::string::npos) << listed;
  for (const char* library :
       {"libSDL2", "libX11", "libxcb", "libwayland-client", "libasound", "libpulse", "libfluidsynth"})
    EXPECT_EQ(listed.find(library), std::string::npos) << library << " among\n" << listed;
}

}  // namespace
