/*
 * Checks how text is cut into lines, by a table of inputs and expected results, and how names
 * compare with only ASCII letters folded.
 */
#include "fileio/text_lines.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, AByteOrderMarkAndCarriageReturnsAreNoPartOfTheLines) {
  struct Case {
    const char* name;
    std::string text;
    // An empty list means no lines at all, not one empty line.
    Lines lines;
  };
  // Literals are split before a b because a hex escape would take that letter as another digit.
  const Case cases[] = {
      {"LF", "[keys]\nleft = A\n", {"[keys]", "left = A"}},
      {"CRLF", "[keys]\r\nleft = A\r\n", {"[keys]", "left = A"}},
      {"a byte-order mark and CRLF", "\xEF\xBB\xBF[keys]\r\nleft = A\r\n", {"[keys]", "left = A"}},
      {"no end on the last line", "a\nb", {"a", "b"}},
      {"an empty line kept", "a\n\r\nb\n", {"a", "", "b"}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"a byte-order mark past the start is text",
       "a\n\xEF\xBB\xBF"
       "b\n",
       {"a",
        "\xEF\xBB\xBF"
        "b"}},
      {"a lone CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileio::textLines(c.text), c.lines);
  }
}

TEST(TextLines, KeyNamesCompareInAsciiAlone) {
  EXPECT_TRUE(fileio::equalsIgnoringAsciiCase("TIMEOUT", "timeout"));
  EXPECT_TRUE(fileio::equalsIgnoringAsciiCase("[InternetShortcut]", "[internetshortcut]"));
  // Six bytes against seven: a matching prefix is not enough.
  EXPECT_FALSE(fileio::equalsIgnoringAsciiCase("timeout", "timeou"));
  // The dotless and dotted i of Turkish are not the ASCII letter, in any locale.
  EXPECT_FALSE(fileio::equalsIgnoringAsciiCase("TIMEOUT", "t\xC4\xB1meout"));
  // These UTF-8 letters differ only by 0x20 in the last byte (0x84, 0xA4), as ASCII cases do, so
  // folding that bit in every byte would match them.
  EXPECT_FALSE(fileio::equalsIgnoringAsciiCase("\xC3\x84", "\xC3\xA4"));
}

}  // namespace
