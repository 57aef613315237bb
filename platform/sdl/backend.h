// What the files of the SDL backend share among themselves: the one game window and its state,
// the screen's presenter, the polled key state. Nothing outside platform/sdl includes this.
#pragma once
#include <SDL.h>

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
// One of our own message boxes has just had the focus; the window is getting it back.
void focusLentToDialog();
// Window size in window units and in output pixels (they differ on high-density screens).
void windowSizes(int& winW, int& winH, int& outW, int& outH);
// The game asked for its window and none could be made (no display, no screen).
bool windowNeverMade();

// ---- window_manager.cpp
// Whether a window manager runs on the window's display (true where that cannot be told).
bool windowManagerRuns(SDL_Window* window);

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
// A physical key went down or up.
void keyboardEvent(SDL_Scancode scancode, bool down);

}  // namespace sdl
