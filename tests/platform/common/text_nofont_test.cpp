// With no font installed (fontconfig configured without any font folder), making a font fails with
// a message that names the face, and the null font it gives draws nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/text.h"

namespace platform {
namespace {

TEST(NoFonts, CreateFontFailsClearly) {
  std::string error;
  auto font = createFont({"Times New Roman", 15, 8, 600, true, false, FontQuality::Proof}, &error);
  ASSERT_EQ(font, nullptr);
  EXPECT_NE(error.find("Times New Roman"), std::string::npos) << error;

  std::vector<std::uint16_t> pixels(16 * 16, 0x4321);
  drawText({pixels.data(), 16, 16, 16}, font.get(), 0, 0, "Pause", 0xC8C8C8);
  for (std::uint16_t p : pixels) ASSERT_EQ(p, 0x4321);
}

}  // namespace
}  // namespace platform
