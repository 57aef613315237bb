// The two drawing conventions of every picture and text of the game, onto the back buffer:
// the fast blit, keyed (the source's colour key is skipped) or opaque, whose result is ignored
// and which is skipped for a source that failed to load; and a group of texts drawn through
// one device context, taken once and given back before any further blit.
#pragma once
#include <string_view>

#include "platform/display.h"

inline void blitKeyed(int x, int y, platform::DisplaySurface* source, platform::Rect rect) {
  if (source) platform::bltFast(platform::backBuffer(), x, y, source, rect, true);
}

inline void blitOpaque(int x, int y, platform::DisplaySurface* source, platform::Rect rect) {
  if (source) platform::bltFast(platform::backBuffer(), x, y, source, rect, false);
}

// Texts with a transparent background; false (nothing drawn) when the context cannot be taken.
class TextGroup {
 public:
  TextGroup() : context_(platform::getDC(platform::backBuffer())) {}
  ~TextGroup() { platform::releaseDC(context_); }
  TextGroup(const TextGroup&) = delete;
  TextGroup& operator=(const TextGroup&) = delete;
  explicit operator bool() const { return static_cast<bool>(context_); }

  void font(const platform::Font* font) { context_.selectFont(font); }
  void draw(int x, int y, std::string_view text, platform::ColorRef colour) {
    context_.setTextColor(colour);
    context_.textOut(x, y, text);
  }
  // The black shadow three pixels right and down; its face is drawn apart, by the caller's order.
  void shadow(int x, int y, std::string_view text) { draw(x + 3, y + 3, text, 0x000000); }

 private:
  platform::DeviceContext context_;
};
