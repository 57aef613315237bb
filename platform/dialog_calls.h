// The calls of platform/dialog.h that go through the recording layer, declared once for both sides
// of the seam: platform/dialog.h includes this inside namespace platform (what the core calls),
// platform/journal/backend.h inside namespace platform::backend (what each backend answers).
// Nothing else includes it, and it has no guard, so that both can.

// Shows text under caption and waits for OK. ownedByWindow: the box belongs to the game window.
void messageBox(bool ownedByWindow, const char* text, const char* caption);
