// The calls of platform/keyboard.h, declared once for both sides of the seam: platform/keyboard.h
// includes this inside namespace platform (what the core calls), platform/journal/backend.h
// inside namespace platform::backend (what each backend answers). Nothing else includes it, and
// it has no guard, so that both can.

// Creates the system keyboard device for the game window; false on failure.
bool createKeyboardDevice();
// Claims the device for the game; the platform takes the claim away while the game is in the background.
bool claimKeyboard();
void unclaimKeyboard();
void releaseKeyboardDevice();
// Reads the 256-byte state (bit 7 set: key down), indexed by the codes of keys.h (scan).
// Fails while the device is not claimed.
bool readKeyboardState(uint8_t state[256]);

// What the keys are for at the moment, told by the game before it looks at its messages, so that
// other inputs (a game pad, the player's own keys) can stand for the right keys.
void setKeyContext(KeyContext context);
