// What the files of the SDL backend share among themselves: the one game window and its state,
// the screen's presenter, the polled key state. Nothing outside platform/sdl includes this.
#pragma once
#include <SDL.h>

#include "platform/keyboard.h"
#include "platform/sdl/controls.h"
#include "platform/sdl/letterbox.h"

#include <string>
#include <vector>

namespace sdl {

// ---- window.cpp
// The game window, or null before it is made and after it is destroyed.
SDL_Window* gameWindow();
// The game is the active application (the window has the keyboard focus).
bool isForeground();
// The window covers its screen (rather than being the 800 x 600 window of Alt+Enter).
bool coversScreen();
// Who is told when the game goes to the background or comes back (the sound output, which takes a
// longer buffer there); null: nobody.
void setForegroundListener(void (*listener)(bool foreground));
// What controls.ini and window.ini held that could not be used is also told in a message box as the
// window shows (the game started from a menu has no terminal); only the game itself asks for it.
void tellSettingsProblemsOnScreen();
// One of our own message boxes has just had the focus; the window is getting it back.
void focusLentToDialog();
// Window size in window units and in output pixels (they differ on high-density screens).
void windowSizes(int& winW, int& winH, int& outW, int& outH);
// The game asked for its window and none could be made (no display, no screen).
bool windowNeverMade();

// The screen has just talked to the window system and waited for its answer; events that came
// meanwhile may be held where only SDL's event pump finds them.
void windowSystemStirred();

// ---- x11_picture.cpp
// The picture in memory shared with an X server, for a window on X11 without a renderer; false
// where that cannot be had (then SDL's own framebuffer serves).
bool attachXPicture(SDL_Window* window);
void detachXPicture();
// The w x h image of 32-bit XRGB rows to write the picture into, once the server has read what
// was sent from it; made again when the size changes, and then fresh tells so. Null when no image
// can be had.
uint32_t* xPictureRows(int w, int h, int& pitchBytes, bool& fresh);
// Sends the image's rectangles of rows [top[i], bottom[i]) and columns [left[i], right[i]) to the
// window at rect's place; it does not wait.
void putXPicture(const PictureRect& rect, const int* top, const int* bottom, const int* left, const int* right,
                 int count);
// Takes the server's word that it has read sent rows out of what the window system has sent;
// true when there was any. Nothing else needs to see it.
bool takeXPictureCompletions();
// Paints the window black around rect, in an output of outW x outH.
void paintXPictureBars(int outW, int outH, const PictureRect& rect);

// ---- audio.cpp
// Looked at every pass of the message loop: the sound device is closed once nothing has sounded
// for a while and opened again when something does.
void keepSoundOutput();

// ---- window_manager.cpp
// Whether a window manager runs on the window's display (true where that cannot be told).
bool windowManagerRuns(SDL_Window* window);

// True when the window system holds nothing for the game: no event its library has already read
// and none waiting on its connection. A display that is not X11 is never quiet.
bool windowSystemQuiet(SDL_Window* window);

// True while a game controller is open: its state is read by every event pump.
bool gamepadOpen();

// ---- screen.cpp
// Makes the presenter for a new window, before it is shown; false when none can be made.
bool attachScreen(SDL_Window* window);
// Shows the last picture again (or black before the first): the window was uncovered or resized.
void redrawScreen();
// Frees the presenter; the window is about to go.
void detachScreen();

// ---- dialog.cpp
// From now on message boxes are shown by a process of their own, started as program (its path
// and arguments), so that the game can end while one is up.
void showMessageBoxesApart(std::vector<std::string> program);
// In such a process: shows the box its environment describes and returns the exit status;
// -1 in any other process.
int runMessageBoxProcess();

// ---- keyboard.cpp
// Sources of the polled state: a physical key is its scancode; game-pad inputs count from here.
constexpr int kPadSourceBase = 1 << 16;
// The source went down holding deviceKey (a scan code; 0 for none), or was released.
void holdDeviceKey(int source, int deviceKey, bool down);

// ---- window.cpp, for the game pads
// What the keys are for now, as the game last said.
platform::KeyContext keyContext();
// The player's controls (controls.ini), read when the window was made.
const Controls& controls();
// A key of the game pressed or released for source: a key message and the polled state.
void pressKey(int source, uint32_t virtualKey, int deviceKey, bool down);
// The name typed so far, as far as this side has seen it (for the pad's letters).
const std::string& typedName();

// ---- gamepad.cpp
// Opens the game pads now plugged in and listens for more; false without SDL's pad support.
bool openGamepads();
void closeGamepads();
// A pad was plugged in or out, or one of its buttons or sticks moved.
void gamepadEvent(const SDL_Event& event);

}  // namespace sdl
