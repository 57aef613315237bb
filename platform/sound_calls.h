// The calls of platform/sound.h that go through the recording layer, declared once for both sides
// of the seam: platform/sound.h includes this inside namespace platform (what the core calls),
// platform/journal/backend.h inside namespace platform::backend (what each backend answers).
// Nothing else includes it, and it has no guard, so that both can.

// Opens the one output. Called by initSound at start-up; false when there is no sound device.
bool openSoundOutput();
// Closes the output; buffers still held are silent from now on. Called by shutdownSound at quit.
void closeSoundOutput();
// Reads a whole sound file named as the game names it ("data\\x.wav" is data/x.wav).
// Called by loadSound; false when the file cannot be read.
bool readSoundFile(const char* path, std::vector<uint8_t>& bytes);
