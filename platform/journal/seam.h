// The recording and playback layer in front of every backend. The core calls the platform
// functions as always; this layer passes each call to the backend (live), passes it and writes
// the answer into the journal's event stream (recording), or gives the journal's answer without
// asking the backend (playback). The programs (game, game-script, the verifier) choose the mode;
// the core never knows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace seam {

enum class Mode { Live, Recording, Playback };
Mode mode();

// Where recorded events go: the journal writer, or a buffer in tests.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void append(const void* data, size_t size) = 0;
  // A frame has been shown; the events so far belong to frames up to this one.
  virtual void endFrame(uint32_t frame) = 0;
};

// The frame counter the journal and its messages count in (the game's frames run so far).
// Without one, the layer counts flips.
void setFrameCounter(uint64_t (*counter)());
uint64_t currentFrame();

// ---- recording

void startRecording(Sink& sink);
// Records the end of the run with the backend's tick counter then (exited: the game had
// quit with exitCode), and stops recording; the sink gets the last events. Returns that tick.
uint32_t finishRecording(bool exited = false, int exitCode = 0);
// Stops recording without an end mark (the journal could not be written any more).
void abandonRecording();

// ---- playback

struct PlaybackOptions {
  bool drawing = true;      // off: the display moves no pixels and shows nothing
  bool sound = false;       // the sound output and the synthesizer really open (on screen)
  bool writeFiles = false;  // the game's settings and score files are written as the run wrote them
  bool quiet = false;       // no trace lines (the verifier wants only the games)
  bool complete = false;    // the journal had its end mark
  uint32_t lastFrame = 0;   // the last frame the events reach, for the messages
  // Pictures the game makes on its first start in a folder, by game name, as that start makes
  // them: a bitmap the folder lacks is loaded from these bytes, so a replay needs no earlier start.
  std::map<std::string, std::vector<uint8_t>> standInBitmaps;
};

// The journal holds no answer for what the core asks: a divergence (or a damaged stream).
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The events ran out where the journal ends (a cut journal, or a run dropped without quitting).
struct Ended : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Plays the events back: from now on every platform answer comes from them. The bytes must
// live until stopPlayback.
void startPlayback(const uint8_t* events, size_t size, const PlaybackOptions& options);
// True when the events are used up to the run's end mark (or simply used up).
bool playbackAtEnd();
// Also stops and closes the disc the playback opened.
void stopPlayback();

// In a playback with sound on, the run's CD music plays from the disc here, on libXon's own
// output, which the mixer's mute does not reach. Muted, the disc pauses; a track the run starts
// meanwhile waits and starts from its beginning once the sound is back.
void muteCdAudio(bool mute);

// Called after every frame shown while recording or playing back (the recorder and the
// verifier watch the games there, the viewer paces and takes its keys).
void setFrameObserver(void (*observer)());

// Shown frames go through the presenter during playback: it gets a copy of the picture to draw
// over (the viewer's overlay) and says whether to show it now (false: skipped, running late).
void setPresenter(bool (*presenter)(uint16_t* pixels, int pitch));

// Calls made while one lives go straight to the backend, never to the journal: the program's own
// (the viewer's window, its keys and clock), and those the backend makes back into the seam while
// the layer has passed it a call (the layer holds one around every call it passes on).
class Aside {
 public:
  Aside();
  ~Aside();
  Aside(const Aside&) = delete;
  Aside& operator=(const Aside&) = delete;
};

// ---- what the journal says of the run so far (both modes)

// The last tick counter the core was given; the tick at the end mark once it is reached.
uint32_t lastTick();
// The run's wall clock now: the last current time given plus the ticks since, in seconds.
int64_t wallClock();
// A log line that is no answer to the core (game-script's "exit"), stamped with lastTick().
void logLine(const std::string& line);

// The platform calls answered (or recorded) so far; for the benchmarks.
uint64_t answerCount();

}  // namespace seam
