// The SDL key tables: what the game sees for a key on the player's keyboard.
#include "platform/sdl/keymap.h"

#include <gtest/gtest.h>

#include "platform/keys.h"

namespace {

struct VirtualKeyCase {
  const char* what;
  SDL_Keycode key;
  SDL_Scancode scancode;
  uint32_t expected;
};

TEST(SdlKeyMap, VirtualKeys) {
  const VirtualKeyCase cases[] = {
      // Letters follow the layout; a key that prints no Latin letter keeps its place's letter.
      {"a on US", 'a', SDL_SCANCODE_A, vk::LetterA},
      {"z on US", 'z', SDL_SCANCODE_Z, vk::LetterA + 25},
      {"a on AZERTY (Q place)", 'a', SDL_SCANCODE_Q, vk::LetterA},
      {"Cyrillic on A place", 0x0444, SDL_SCANCODE_A, vk::LetterA},
      // The digit row is 0x30..0x39 whatever it prints (AZERTY prints '&' on 1); the keypad is apart.
      {"1", '1', SDL_SCANCODE_1, vk::Digit0 + 1},
      {"9", '9', SDL_SCANCODE_9, vk::Digit0 + 9},
      {"0", '0', SDL_SCANCODE_0, vk::Digit0},
      {"AZERTY 1", '&', SDL_SCANCODE_1, vk::Digit0 + 1},
      {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, vk::Numpad0},
      {"keypad 1", SDLK_KP_1, SDL_SCANCODE_KP_1, vk::Numpad0 + 1},
      {"keypad 9", SDLK_KP_9, SDL_SCANCODE_KP_9, vk::Numpad0 + 9},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, 0x70},
      {"F5", SDLK_F5, SDL_SCANCODE_F5, vk::F5},
      {"F6", SDLK_F6, SDL_SCANCODE_F6, vk::F6},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, vk::F12},
      {"left", SDLK_LEFT, SDL_SCANCODE_LEFT, vk::Left},
      {"up", SDLK_UP, SDL_SCANCODE_UP, vk::Up},
      {"right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, vk::Right},
      {"down", SDLK_DOWN, SDL_SCANCODE_DOWN, vk::Down},
      {"return", SDLK_RETURN, SDL_SCANCODE_RETURN, vk::Return},
      {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, vk::Return},
      {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, vk::Escape},
      {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, vk::Back},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, vk::Space},
      // Punctuation follows what the key prints, then its US place.
      {"comma", ',', SDL_SCANCODE_COMMA, vk::OemComma},
      {"period", '.', SDL_SCANCODE_PERIOD, vk::OemPeriod},
      {"minus", '-', SDL_SCANCODE_MINUS, vk::OemMinus},
      {"German minus (slash place)", '-', SDL_SCANCODE_SLASH, vk::OemMinus},
      {"AZERTY comma (M place)", ',', SDL_SCANCODE_M, vk::OemComma},
      {"umlaut on semicolon place", 0xF6, SDL_SCANCODE_SEMICOLON, 0xBA},
      {"unknown key", SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sdl::virtualKeyFor(c.key, c.scancode), c.expected) << c.what;
}

// Letters and digits of the name entry must not collide with the keypad's codes, which type nothing.
TEST(SdlKeyMap, KeypadDigitsAreNotMainDigits) {
  for (int i = 0; i < 10; ++i) {
    const auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i);
    const uint32_t code = sdl::virtualKeyFor(SDL_SCANCODE_TO_KEYCODE(scancode), scancode);
    EXPECT_GE(code, vk::Numpad0);
    EXPECT_LE(code, vk::Numpad0 + 9);
  }
}

struct DeviceKeyCase {
  const char* what;
  SDL_Scancode scancode;
  int expected;
};

TEST(SdlKeyMap, DeviceKeys) {
  const DeviceKeyCase cases[] = {
      {"left", SDL_SCANCODE_LEFT, scan::Left},
      {"right", SDL_SCANCODE_RIGHT, scan::Right},
      {"up", SDL_SCANCODE_UP, scan::Up},
      {"down", SDL_SCANCODE_DOWN, scan::Down},
      {"escape", SDL_SCANCODE_ESCAPE, scan::Escape},
      {"1", SDL_SCANCODE_1, scan::Digit1},
      {"0", SDL_SCANCODE_0, scan::Digit1 + 9},
      {"minus", SDL_SCANCODE_MINUS, scan::Minus},
      {"backspace", SDL_SCANCODE_BACKSPACE, scan::Back},
      {"return", SDL_SCANCODE_RETURN, scan::Return},
      {"comma", SDL_SCANCODE_COMMA, scan::Comma},
      {"period", SDL_SCANCODE_PERIOD, scan::Period},
      {"space", SDL_SCANCODE_SPACE, scan::Space},
      {"F1", SDL_SCANCODE_F1, 0x3B},
      {"F5", SDL_SCANCODE_F5, scan::F5},
      {"F6", SDL_SCANCODE_F6, scan::F6},
      {"F10", SDL_SCANCODE_F10, 0x44},
      {"F11", SDL_SCANCODE_F11, 0x57},
      {"F12", SDL_SCANCODE_F12, scan::F12},
      {"Q", SDL_SCANCODE_Q, 0x10},
      {"A", SDL_SCANCODE_A, 0x1E},
      {"M", SDL_SCANCODE_M, 0x32},
      {"keypad 0", SDL_SCANCODE_KP_0, 0x52},
      {"keypad enter", SDL_SCANCODE_KP_ENTER, 0x9C},
      {"unknown key", SDL_SCANCODE_AUDIOPLAY, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sdl::deviceKeyFor(c.scancode), c.expected) << c.what;
}

// Two physical keys sharing one device code would make one of them look held when the other is.
TEST(SdlKeyMap, DeviceKeysAreDistinct) {
  int owner[256];
  for (int& o : owner) o = -1;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const int code = sdl::deviceKeyFor(static_cast<SDL_Scancode>(sc));
    if (code == 0) continue;
    ASSERT_GT(code, 0);
    ASSERT_LT(code, 256);
    EXPECT_EQ(owner[code], -1) << "scancodes " << owner[code] << " and " << sc << " share device key " << code;
    owner[code] = sc;
  }
}

}  // namespace
