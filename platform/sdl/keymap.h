// SDL keys to the key codes the game speaks (platform/keys.h): virtual keys for the window
// messages, device key codes for the polled keyboard state.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace sdl {

// The virtual key of a key event; 0 when the game has no code for it. Letters, punctuation and
// the like follow the layout (the keycode); the main digits and the keypad follow the key's place.
uint32_t virtualKeyFor(SDL_Keycode key, SDL_Scancode scancode);

// The device key code (index into the 256-byte polled state) of a physical key; 0 when none.
int deviceKeyFor(SDL_Scancode scancode);

}  // namespace sdl
