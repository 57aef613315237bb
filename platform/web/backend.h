// The browser backend's own parts, shared by its files: the page (platform/web/page/quorix.js)
// calls the exported functions of window.cpp and audio.cpp with its keys, pointer and sound, and
// the program (main.cpp) reaches the window's state through these.
#pragma once
#include <cstdint>

namespace web {

// True while the page's window exists and the page has the focus.
bool windowForeground();
// Gives the browser its turn: waits until the page's next animation frame.
void yieldToPage();
// Gives the browser its turn without waiting for a frame (a long computation between frames).
void yieldBriefly();
// A picture to show the page: 800 x 600 RGB565 pixels, pitch in pixels.
void showPicture(const uint16_t* pixels, int pitch);
// Off: showing a picture does not wait for the page's next frame (the replay paces itself).
void setPacedByRefresh(bool on);
// Pictures put on the page so far.
uint64_t picturesShown();

}  // namespace web
