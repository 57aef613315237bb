/*
 * Gives call ids and event kinds their names for messages, and computes the 64-bit hash by which
 * data files are compared. Both name tables are indexed by the enum's numeric value, so they
 * follow the order of Call and Kind, with a placeholder at 0 because both enums start at 1. The
 * hash is written into DataFile events when recording and compared with a fresh one in playback,
 * so changing its arithmetic makes existing journals fail to match.
 */
#include "platform/journal/events.h"

#include <cstring>

namespace seam {

const char* callName(Call call) {
  static const char* const names[] = {"?",
                                      "createWindow",
                                      "windowExists",
                                      "createKeyboardDevice",
                                      "claimKeyboard",
                                      "screenWidth",
                                      "screenHeight",
                                      "screen open",
                                      "screen in foreground",
                                      "canOpenForReading",
                                      "overwriteExistingFile",
                                      "runCommand",
                                      "openSoundOutput",
                                      "openMidiPerformance",
                                      "midiPerformancePlaying",
                                      "midiMusicTime",
                                      "flipPrimary",
                                      "restorePrimary",
                                      "restoreSurface",
                                      "loadBitmapFile",
                                      "readSoundFile",
                                      "loadMidiSong",
                                      "Xon_CD_init",
                                      "Xon_CD_get_num_tracks",
                                      "Xon_CD_play_track",
                                      "Xon_CD_is_playing",
                                      "Xon_CD_pause",
                                      "Xon_CD_resume",
                                      "Xon_CD_stop",
                                      "Xon_CD_close",
                                      "Xon_MIDI_unload",
                                      "updateExistingFile",
                                      "a display set-up step",
                                      "lastWriteError"};
  // Stops the build when a Call is added without a name; it counts entries only, so a name in the
  // wrong position still compiles.
  static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(Call::Count));
  const auto i = static_cast<size_t>(call);
  // Any byte fits in a Call, so the bound keeps a value of Count or more from indexing past the
  // table.
  return i < static_cast<size_t>(Call::Count) ? names[i] : "an unknown call";
}

const char* kindName(Kind kind) {
  // Two kinds share a name where one call has two forms of answer, such as KeyState and
  // KeyStateFail for readKeyboardState.
  static const char* const names[] = {"?",
                                      "tickCount",
                                      "localTime",
                                      "localTime",
                                      "currentTimeSeconds",
                                      "peekMessage",
                                      "getMessage",
                                      "waitMessage",
                                      "a message sent to the window",
                                      "the end of showWindow or destroyWindow",
                                      "the loss of the display",
                                      "getCursorPos",
                                      "getCursorPos",
                                      "readKeyboardState",
                                      "readKeyboardState",
                                      "an answer",
                                      "an answer",
                                      "a display result",
                                      "traceEvent",
                                      "messageBox",
                                      "readFileStart",
                                      "a data file",
                                      "the end of the run"};
  static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(Kind::Count));
  const auto i = static_cast<size_t>(kind);
  return i < static_cast<size_t>(Kind::Count) ? names[i] : "an unknown event";
}

// 64-bit words through a multiply-rotate mix, then the tail; fast enough to fingerprint every
// data file at start-up.
uint64_t hashBytes(const uint8_t* data, size_t size) {
  // The size is part of the seed because the tail can't tell lengths apart: one zero byte and two
  // zero bytes both leave it at 0.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (size * 0xC2B2AE3D27D4EB4Full);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    // memcpy allows data at any alignment; the word takes the machine's byte order.
    std::memcpy(&w, data + i, 8);
    h ^= w * 0x87C37B91114253D5ull;
    // A multiplication carries only upwards, so the rotation by 31 brings high bits down for the
    // next round.
    h = (h << 31 | h >> 33) * 0x4CF5AD432745937Full;
  }
  uint64_t tail = 0;
  // Gathers the last 0 to 7 bytes, lowest first: with size 11 the loop above took bytes 0 to 7,
  // and bytes 8, 9 and 10 land at shifts 0, 8 and 16.
  for (size_t k = 0; i < size; ++i, ++k) tail |= uint64_t{data[i]} << (8 * k);
  h ^= tail * 0x87C37B91114253D5ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

}  // namespace seam
