// controls.ini: what each entry binds, and what a damaged or unknown one leaves (the default)
// and says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/controls.h"

namespace {

using sdl::Action;

// Feeds controls.ini text to the parser and compares the resulting key and button lists, and the
// lines it reports, with tables of expected results. Text goes into parseControls, bindings come
// back in a Controls value and complaints in the problems vector, so each case checks both sides.
// The two small helpers turn an Action into an index to read its list. The tests share no state,
// and those that report problems check the count before reading an entry.
std::vector<SDL_Scancode> keysOf(const sdl::Controls& c, Action a) { return c.keys[static_cast<int>(a)]; }
// Reads the pad's list, which Controls holds apart from the keys, by the same Action index. It
// returns a copy, so a caller may compare it even with a temporary.
std::vector<SDL_GameControllerButton> buttonsOf(const sdl::Controls& c, Action a) {
  return c.buttons[static_cast<int>(a)];
}

TEST(Controls, DefaultsAreTheGamesOwnKeys) {
  std::vector<std::string> problems;
  // Empty text is no problem in itself: it must report nothing and give the same keys as
  // defaultControls.
  const sdl::Controls none = sdl::parseControls("", problems);
  const sdl::Controls defaults = sdl::defaultControls();
  EXPECT_TRUE(problems.empty());
  const struct {
    Action action;
    SDL_Scancode key;
    uint32_t virtualKey;
  } rows[] = {{Action::Left, SDL_SCANCODE_LEFT, 0x25},
              {Action::Right, SDL_SCANCODE_RIGHT, 0x27},
              {Action::Rotate, SDL_SCANCODE_UP, 0x26},
              {Action::Drop, SDL_SCANCODE_DOWN, 0x28},
              {Action::Pause, SDL_SCANCODE_ESCAPE, 0x1B}};
  // Whole lists are compared, so a second default key for an action would fail too. The row for
  // left goes from SDL_SCANCODE_LEFT to Action::Left and on to 0x25.
  for (const auto& r : rows) {
    EXPECT_EQ(keysOf(none, r.action), std::vector<SDL_Scancode>{r.key});
    EXPECT_EQ(keysOf(defaults, r.action), std::vector<SDL_Scancode>{r.key});
    // Each default stands for itself: without a file no key changes its meaning.
    Action bound;
    // An assertion, as bound starts without a value and may be read only once actionForKey has
    // found an action.
    ASSERT_TRUE(sdl::actionForKey(defaults, r.key, bound));
    EXPECT_EQ(sdl::actionVirtualKey(bound), r.virtualKey);
  }
  Action bound;
  EXPECT_FALSE(sdl::actionForKey(defaults, SDL_SCANCODE_SPACE, bound)) << "Space stays the game's own";
}

TEST(Controls, EntriesAndTheirProblems) {
  // An entry counts whole or not at all: "rotate = W, Wobble" leaves rotate on Up, not on W. Where
  // the text binds nothing, as with "jump = Space", the row looks at an action that must still
  // have its default.
  const struct {
    const char* what;
    const char* text;
    Action action;
    std::vector<SDL_Scancode> keys;  // of that action afterwards
    const char* problem;             // part of the one line said, or "" for none
  } cases[] = {
      {"one key", "[keys]\nrotate = W\n", Action::Rotate, {SDL_SCANCODE_W}, ""},
      {"several, any case, blanks",
       "[KEYS]\r\n  Drop=s ,  space \r\n",
       Action::Drop,
       {SDL_SCANCODE_S, SDL_SCANCODE_SPACE},
       ""},
      {"comments", "# mine\n[keys]\n; left\nleft = A\n", Action::Left, {SDL_SCANCODE_A}, ""},
      {"unknown key keeps the default",
       "[keys]\nrotate = W, Wobble\n",
       Action::Rotate,
       {SDL_SCANCODE_UP},
       "line 2: unknown key \"Wobble\" for rotate, which keeps its default"},
      {"no key keeps the default", "[keys]\ndrop =\n", Action::Drop, {SDL_SCANCODE_DOWN}, "line 2: no key for drop"},
      {"empty name in a list", "[keys]\ndrop = S,,Space\n", Action::Drop, {SDL_SCANCODE_DOWN}, "no key for drop"},
      {"unknown action",
       "[keys]\njump = Space\n",
       Action::Rotate,
       {SDL_SCANCODE_UP},
       "line 2: unknown action \"jump\""},
      {"not an entry", "[keys]\nrotate W\n", Action::Rotate, {SDL_SCANCODE_UP}, "line 2: not \"action = keys\""},
      {"outside a section", "rotate = W\n", Action::Rotate, {SDL_SCANCODE_UP}, "line 1: outside [keys] and [pad]"},
      {"unknown section",
       "[mouse]\nrotate = W\n",
       Action::Rotate,
       {SDL_SCANCODE_UP},
       "line 1: unknown section [mouse]"},
      {"a later good entry still counts",
       "[keys]\nleft = Nowhere\nleft = J\n",
       Action::Left,
       {SDL_SCANCODE_J},
       "line 2: unknown key \"Nowhere\""},
      {"binary junk", "\x01\xff[keys\x00", Action::Rotate, {SDL_SCANCODE_UP}, "not \"action = keys\""},
  };
  // The text is a plain C string, so the \x00 closing the last case ends it there; no length goes
  // with it.
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    const sdl::Controls controls = sdl::parseControls(c.text, problems);
    EXPECT_EQ(keysOf(controls, c.action), c.keys) << c.what;
    // An empty problem means that nothing at all may be said, not that any line will match.
    if (*c.problem) {
      // Stops the test when the count is wrong, since problems[0] is read next. It also catches a
      // single mistake reported twice.
      ASSERT_EQ(problems.size(), 1u) << c.what;
      EXPECT_NE(problems[0].find(c.problem), std::string::npos) << c.what << ": " << problems[0];
    } else {
      // The message reads problems[0] only when the check fails, and then there is at least one
      // entry.
      EXPECT_TRUE(problems.empty()) << c.what << ": " << problems[0];
    }
  }
}

// What a player's editor may write and the mistakes that would leave the game without its menus
// or with one key for two actions: each named, with its line, and that action on its default.
TEST(Controls, ByteOrderMarksDoubleBindingsAndTheMenusKeys) {
  using Keys = std::vector<SDL_Scancode>;
  const struct {
    const char* what;
    const char* text;
    Keys left, right, rotate, drop, pause;
    std::vector<const char*> problems;  // a part of each line said, in order
  } cases[] = {
      {"a byte-order mark and CRLF",
       "\xEF\xBB\xBF[keys]\r\nleft = A\r\nright = D\r\n",
       {SDL_SCANCODE_A},
       {SDL_SCANCODE_D},
       {SDL_SCANCODE_UP},
       {SDL_SCANCODE_DOWN},
       {SDL_SCANCODE_ESCAPE},
       {}},
      {"one key for two actions: the later gives way",
       "[keys]\nleft = A\nright = A\n",
       {SDL_SCANCODE_A},
       {SDL_SCANCODE_RIGHT},
       {SDL_SCANCODE_UP},
       {SDL_SCANCODE_DOWN},
       {SDL_SCANCODE_ESCAPE},
       {"line 3: A is already left's key (line 2), so right keeps its default"}},
      {"another action's own key",
       "[keys]\ndrop = Up\n",
       {SDL_SCANCODE_LEFT},
       {SDL_SCANCODE_RIGHT},
       {SDL_SCANCODE_UP},
       {SDL_SCANCODE_DOWN},
       {SDL_SCANCODE_ESCAPE},
       {"line 2: Up is already rotate's key, so drop keeps its default"}},
      {"another action's own key it gives up",
       "[keys]\ndrop = Up\nrotate = W\n",
       {SDL_SCANCODE_LEFT},
       {SDL_SCANCODE_RIGHT},
       {SDL_SCANCODE_W},
       {SDL_SCANCODE_UP},
       {SDL_SCANCODE_ESCAPE},
       {}},
      {"swapped keys",
       "[keys]\nleft = Right\nright = Left\n",
       {SDL_SCANCODE_RIGHT},
       {SDL_SCANCODE_LEFT},
       {SDL_SCANCODE_UP},
       {SDL_SCANCODE_DOWN},
       {SDL_SCANCODE_ESCAPE},
       {}},
      {"a default given back in turn",
       "[keys]\nrotate = Down\ndrop = Up, Left\n",
       {SDL_SCANCODE_LEFT},
       {SDL_SCANCODE_RIGHT},
       {SDL_SCANCODE_UP},
       {SDL_SCANCODE_DOWN},
       {SDL_SCANCODE_ESCAPE},
       {"line 3: Left is already left's key", "line 2: Down is already drop's key"}},
      {"Return, Escape and F12 stay the menus'",
       "[keys]\ndrop = Return\nrotate = Escape\nleft = F12\npause = P, Escape\n",
       {SDL_SCANCODE_LEFT},
       {SDL_SCANCODE_RIGHT},
       {SDL_SCANCODE_UP},
       {SDL_SCANCODE_DOWN},
       {SDL_SCANCODE_P, SDL_SCANCODE_ESCAPE},
       {"line 2: Return chooses the menus' items, so drop keeps its default",
        "line 3: Escape goes back in the menus and pauses, so rotate keeps its default",
        "line 4: F12 quits the game, so left keeps its default"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, so lines from one case cannot count in the next.
    std::vector<std::string> problems;
    const sdl::Controls controls = sdl::parseControls(c.text, problems);
    EXPECT_EQ(keysOf(controls, Action::Left), c.left);
    EXPECT_EQ(keysOf(controls, Action::Right), c.right);
    EXPECT_EQ(keysOf(controls, Action::Rotate), c.rotate);
    EXPECT_EQ(keysOf(controls, Action::Drop), c.drop);
    EXPECT_EQ(keysOf(controls, Action::Pause), c.pause);
    // The counts may differ because nothing was reported, so the message tests for empty before it
    // reads the first line.
    ASSERT_EQ(problems.size(), c.problems.size()) << (problems.empty() ? "" : problems[0]);
    // One index walks both lists, which relies on the equal sizes asserted above and makes the
    // order of the reports part of the test.
    for (size_t p = 0; p < problems.size(); ++p)
      EXPECT_NE(problems[p].find(c.problems[p]), std::string::npos) << problems[p];
  }
}

TEST(Controls, PadButtons) {
  std::vector<std::string> problems;
  sdl::Controls c = sdl::parseControls("[pad]\nrotate = x, y\npause = back\ndrop = trigger\nleft = y\n", problems);
  // The outer parentheses keep the comma between the two buttons from splitting the macro's
  // arguments.
  EXPECT_EQ(buttonsOf(c, Action::Rotate),
            (std::vector<SDL_GameControllerButton>{SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y}));
  EXPECT_EQ(buttonsOf(c, Action::Pause), std::vector<SDL_GameControllerButton>{SDL_CONTROLLER_BUTTON_BACK});
  // Compared with defaultControls rather than a named button, so a change of the default pad
  // layout does not break this test.
  EXPECT_EQ(buttonsOf(c, Action::Drop), sdl::defaultControls().buttons[static_cast<int>(Action::Drop)]);
  EXPECT_EQ(buttonsOf(c, Action::Left), sdl::defaultControls().buttons[static_cast<int>(Action::Left)]);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("unknown button \"trigger\" for drop"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("line 5: y is already rotate's button (line 2), so left keeps its default"),
            std::string::npos)
      << problems[1];
}

}  // namespace
