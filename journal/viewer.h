// The replay on screen: the game's window shows a recorded run as it happened, with the keys a
// player expects and a small overlay saying it is a replay, its speed and where it stands.
#pragma once
#include <cstdint>
#include <string>

namespace journal {

struct ViewerOptions {
  int speed = 1;  // 1, 2, 4, 8 or 16 times as fast as the run
  // At the end of the journal: leave at once (true), or hold the last picture until Escape.
  bool leaveAtEnd = false;
};

// Plays the journal file in the game's window. Returns the program's exit status: 0 when the
// replay ran to its end or was left, 3 when the journal was refused (the reason on stderr),
// 1 when there is no window to show it in.
int viewJournal(const std::string& path, const ViewerOptions& options);

struct PlaybackRun;
struct ReadResult;
// The line the screen shows under the last picture once the playback is over: refused (and why),
// the journal ending early (cut short), or the end reached; empty when the player left.
std::string endNote(const PlaybackRun& run, const ReadResult& read);
// The colour of that line, as the screen shows it (RGB565).
uint16_t endNoteColour565();

}  // namespace journal
