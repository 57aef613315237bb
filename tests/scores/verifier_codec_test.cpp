// The verifier's answer as the server reads it: it comes from a process a hostile journal may
// have subverted, so anything but a well-formed answer with values in range is no answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "running_service.h"
#include "scores/verifier.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(VerifierAnswer, RoundTripsAndRefusesAnythingMalformedOrOutOfRange) {
  scores::Verification v;
  v.ok = true;
  v.complete = true;
  v.error = "";
  scores::GameRecord g;
  g.difficulty = 4;
  g.score = 2147483647;
  g.name = std::string("A\0<b>\xff", 6);
  g.frame = 4294967295u;
  g.endedAt = -5;
  g.startedAt = 1766015000;
  g.play = std::string(32, '\x07');
  g.nameFinished = false;
  v.games = {g};
  scores::Verification back;
  ASSERT_TRUE(scores::decodeVerification(scores::encodeVerification(v), back));
  ASSERT_EQ(back.games.size(), 1u);
  EXPECT_EQ(back.games[0].name, g.name);
  EXPECT_EQ(back.games[0].score, g.score);
  EXPECT_EQ(back.games[0].frame, g.frame);
  EXPECT_EQ(back.games[0].endedAt, g.endedAt);
  EXPECT_EQ(back.games[0].startedAt, g.startedAt);
  EXPECT_EQ(back.games[0].play, g.play);
  EXPECT_FALSE(back.games[0].nameFinished);

  const std::string game = R"("name":"41","frame":1,"endedAt":1,"play":"","nameFinished":true)";
  const char* const bad[] = {
      "",
      "null",
      "[]",
      "{}",
      "not json",
      R"({"ok":1,"complete":true,"error":"","games":[]})",
      R"({"ok":true,"complete":true,"error":"4","games":[]})",
      R"({"ok":true,"complete":true,"error":"","games":{}})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":5,"score":1,"name":"41","frame":1,"endedAt":1}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":2147483648,"name":"41","frame":1,"endedAt":1}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1,"name":"41","frame":-1,"endedAt":1}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1,"name":"41","frame":1,"endedAt":1.72e102}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1.5,"name":"41","frame":1,"endedAt":1}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1,"name":"zz","frame":1,"endedAt":1}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1,"name":7,"frame":1,"endedAt":1}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":"1","score":1,"name":"41","frame":1,"endedAt":1}]})",
      R"({"ok":true,"complete":true,"error":"","games":[7]})",
      // a play identity of another length than 32 bytes, or none at all
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1,"name":"41","frame":1,"endedAt":1,"play":"4142","nameFinished":true}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1,"name":"41","frame":1,"endedAt":1,"play":7}]})",
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1,"name":"41","frame":1,"endedAt":1,"nameFinished":"yes"}]})",
      // a start that is no whole number of seconds
      R"({"ok":true,"complete":true,"error":"","games":[{"difficulty":1,"score":1,"name":"41","frame":1,"endedAt":1,"play":"","nameFinished":true,"startedAt":"x"}]})",
  };
  for (const char* text : bad) {
    scores::Verification out;
    EXPECT_FALSE(scores::decodeVerification(text, out)) << text;
  }
  scores::Verification fine;
  // A verifier of an older rules version tells no start: not known.
  EXPECT_TRUE(scores::decodeVerification(
      R"({"ok":true,"complete":false,"error":"","games":[{"difficulty":1,"score":-3,)" + game + "}]}", fine));
  EXPECT_EQ(fine.games.at(0).startedAt, 0);
}

}  // namespace

// The verifier process starts in a process group of its own, in the root folder, with no
// descriptor of the server's and the limits of the service, all of them in place before it has
// the journal.
TEST(VerifierProcess, StartsWithTheServicesLimitsAndNothingOfTheServer) {
  const testsupport::TempFolder dir("verifier-limits");
  const std::string program = misbehavingVerifier(dir.path(), "limits");
  const int server = open("/dev/null", O_RDONLY);  // a descriptor of the server's own, not for the verifier
  ASSERT_GE(server, 3);
  scores::VerifierLimits limits;
  limits.cpuSeconds = 3;
  limits.wallSeconds = 20;
  limits.memoryBytes = 1ull << 30;
  const scores::Verification v = scores::runVerifier(program, "/nowhere", std::string(5000, 'j'), limits);
  close(server);
  EXPECT_TRUE(v.ran);
  EXPECT_EQ(v.error,
            "cpu 4 4; as 1073741824 1073741824; fsize 0 0; core 0 0; own group yes; folder /; descriptor 3 closed; "
            "journal 5000 bytes");
}
