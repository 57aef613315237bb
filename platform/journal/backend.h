// The backend's own answers behind the seam. Every backend (and the shared display, files,
// processes and sound loaders) defines these in platform::backend; the recording layer (platform/journal/)
// defines the platform:: functions the core calls, which pass each call to these, record its
// answer into the journal, or give the journal's answer instead. Nothing outside platform/
// calls these.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace platform::backend {

// ---- clock.h
#include "platform/clock_calls.h"

// ---- dialog.h, trace.h
void messageBox(bool ownedByWindow, const char* text, const char* caption);
void traceEvent(const std::string& line);
// The trace line as the backend shows it, stamped with the given tick counter.
void traceAt(uint32_t tick, const std::string& line);

// ---- keyboard.h
#include "platform/keyboard_calls.h"

// ---- window.h
#include "platform/window_calls.h"

// ---- display.h (the shared display)
DisplayResult flipPrimary(FlipTiming timing);
DisplayResult restorePrimary();
DisplayResult restoreSurface(DisplaySurface* surface);
Bitmap* loadBitmapFile(const char* path);
// A bitmap from the bytes of a BMP file held in memory; null when they are not one.
Bitmap* bitmapFromBytes(std::span<const uint8_t> file);
void loseDisplaySurfaces();
// Off: the display keeps every surface, loss and result as it would, but moves no pixels
// (headless playback that only wants the game's answers).
void setDrawing(bool on);

// ---- screen.h (each backend's screen)
namespace screen {
bool open();
void close();
void show(const uint16_t* pixels, int pitch, const uint64_t* rowSignatures, bool waitForRefresh);
bool inForeground();
}  // namespace screen

// ---- files.h, process.h
std::optional<std::vector<uint8_t>> readFileStart(std::string_view gameName, size_t maxBytes);
bool canOpenForReading(std::string_view gameName);
bool overwriteExistingFile(std::string_view gameName, std::span<const uint8_t> content);
bool updateExistingFile(std::string_view gameName, size_t maxBytes,
                        const std::function<std::vector<uint8_t>(std::span<const uint8_t> current)>& update);
void removeStaleTemporaries(std::string_view gameName);
int lastWriteError();
int runCommand(const std::string& line);

// ---- sound.h, midi.h
bool openSoundOutput();
void closeSoundOutput();
// Silences the output (and holds the music) while on; nothing else changes.
void muteSound(bool on);
bool readSoundFile(const char* path, std::vector<uint8_t>& bytes);
bool openMidiPerformance();
MidiSong* loadMidiSong(const char* path);
void playMidiSong(MidiSong* song, int repeats);
void stopMidiPerformance();
bool midiPerformancePlaying();
int32_t midiMusicTime();

}  // namespace platform::backend
