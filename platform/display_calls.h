// The calls of platform/display.h that go through the recording layer, declared once for both sides
// of the seam: platform/display.h includes this inside namespace platform (what the core calls),
// platform/journal/backend.h inside namespace platform::backend (what each backend answers).
// Nothing else includes it, and it has no guard, so that both can.

// Shows the back buffer: the two swap places, so the back buffer then holds the picture the
// screen showed before. SurfaceLost (nothing shown) while the chain is lost.
DisplayResult flipPrimary(FlipTiming timing = FlipTiming::NextRefresh);
// Makes the lost chain usable again (its contents must be drawn anew). Failed while the game
// is not the foreground application.
DisplayResult restorePrimary();
// Makes a lost surface usable again, blank. Ok for a surface that is not lost; Failed for null
// and while the game is not the foreground application.
DisplayResult restoreSurface(DisplaySurface* surface);
// Reads a Windows bitmap file; path is written as the game writes it ("data\\Blocks.bmp") and
// opened relative to the current directory. Null when the file is missing, damaged or cut short.
Bitmap* loadBitmapFile(const char* path);
