// The calls of platform/window.h, declared once for both sides of the seam: platform/window.h
// includes this inside namespace platform (what the core calls), platform/journal/backend.h
// inside namespace platform::backend (what each backend answers). Nothing else includes it, and
// it has no guard, so that both can.

// Creates the one game window covering the screen; false when it cannot be made.
bool createWindow(const char* title, WindowProc proc);
// Shows the window; the platform then activates it and sends ActivateApp.
void showWindow();
void updateWindow();
void setFocus();
// Hides or shows the system's mouse pointer over the window.
void showSystemCursor(bool show);
// Destroys the window, sending Destroy to the window procedure first. Harmless when gone.
void destroyWindow();
bool windowExists();

// True when a message is waiting (the message stays queued).
bool peekMessage();
// Takes the next message, waiting for one; false when it is Quit (its exit code in message.value).
bool getMessage(Message& message);
// Sleeps until a message arrives.
void waitMessage();
void postMessage(const Message& message);
void postQuitMessage(int exitCode);
// The system's handling of a message the game leaves alone: Close destroys the window.
long defaultHandling(const Message& message);

// The mouse position in game (800 x 600) coordinates.
void getCursorPos(int& x, int& y);

// The screen size as the desktop reports it now.
int screenWidth();
int screenHeight();
