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
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/midi.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace platform::backend {

// ---- clock.h
#include "platform/clock_calls.h"

// ---- dialog.h, trace.h
#include "platform/dialog_calls.h"
#include "platform/trace_calls.h"
// The trace line as the backend shows it, stamped with the given tick counter.
void traceAt(uint32_t tick, const std::string& line);

// ---- keyboard.h
#include "platform/keyboard_calls.h"

// ---- window.h
#include "platform/window_calls.h"

// ---- display.h (the shared display)
#include "platform/display_calls.h"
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
#include "platform/files_calls.h"
#include "platform/process_calls.h"

// ---- sound.h, midi.h
#include "platform/sound_calls.h"
// Silences the output (and holds the music) while on; nothing else changes.
void muteSound(bool on);
#include "platform/midi_calls.h"

}  // namespace platform::backend
