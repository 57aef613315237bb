// The verifier's answer as the server reads it: it comes from a process a hostile journal may
// have subverted, so anything but a well-formed answer with values in range is no answer.
#include <gtest/gtest.h>

#include "scores/verifier.h"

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
  v.games = {g};
  scores::Verification back;
  ASSERT_TRUE(scores::decodeVerification(scores::encodeVerification(v), back));
  ASSERT_EQ(back.games.size(), 1u);
  EXPECT_EQ(back.games[0].name, g.name);
  EXPECT_EQ(back.games[0].score, g.score);
  EXPECT_EQ(back.games[0].frame, g.frame);
  EXPECT_EQ(back.games[0].endedAt, g.endedAt);

  const std::string game = R"("name":"41","frame":1,"endedAt":1)";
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
  };
  for (const char* text : bad) {
    scores::Verification out;
    EXPECT_FALSE(scores::decodeVerification(text, out)) << text;
  }
  scores::Verification fine;
  EXPECT_TRUE(scores::decodeVerification(
      R"({"ok":true,"complete":false,"error":"","games":[{"difficulty":1,"score":-3,)" + game + "}]}", fine));
}

}  // namespace
