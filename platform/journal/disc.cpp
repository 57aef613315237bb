// The CD calls' answers (cd.cpp sends the core's calls of libXon here), and the disc that an
// on-screen replay plays as the run did. Kept apart from cd.cpp, which only programs whose core
// calls the library link.
#include <cstdint>

#include "platform/journal/layer.h"

namespace seam {

namespace layer {

namespace {

int32_t (*libraryCall(Call call, const CdLibrary& library))() {
  switch (call) {
    case Call::CdInit: return library.init;
    case Call::CdTracks: return library.trackCount;
    case Call::CdIsPlaying: return library.isPlaying;
    case Call::CdPause: return library.pause;
    case Call::CdResume: return library.resume;
    case Call::CdStop: return library.stop;
    case Call::CdClose: return library.close;
    default: return library.midiUnload;
  }
}

// An on-screen replay plays the run's CD music: after the journal's answer, the disc here is
// opened, started, stopped and closed as the run's was. What it answers goes nowhere, so a
// missing disc changes nothing the replay sees. The run's other calls (the track count, whether
// it plays, the pause and resume that ask whether the disc is still there) are its own.
void followOnDisc(Call call, int32_t track, const CdLibrary& library) {
  if (run.mode != Mode::Playback || run.depth > 0 || !run.options.sound) return;
  Aside inside;
  run.cdLibrary = &library;
  switch (call) {
    case Call::CdInit:
      run.cdOpen = true;
      run.cdPending = 0;
      library.init();
      break;
    case Call::CdPlay:
      if (run.cdMuted) {
        library.stop();
        run.cdPending = track;
      } else {
        run.cdPending = 0;
        library.playTrack(track);
      }
      break;
    case Call::CdStop:
      run.cdPending = 0;
      library.stop();
      break;
    case Call::CdClose:
      run.cdOpen = false;
      run.cdPending = 0;
      library.close();
      break;
    default: break;
  }
}

}  // namespace

int32_t cdCall(Call call, const CdLibrary& library) {
  const int32_t answer = intAnswer(call, libraryCall(call, library));
  followOnDisc(call, 0, library);
  return answer;
}

int32_t cdPlayTrack(int32_t track, const CdLibrary& library) {
  const int32_t answer = intAnswer(Call::CdPlay, [&] { return library.playTrack(track); });
  followOnDisc(Call::CdPlay, track, library);
  return answer;
}

void closeFollowedDisc() {
  if (run.cdOpen && run.cdLibrary) {
    run.cdLibrary->stop();
    run.cdLibrary->close();
  }
  run.cdOpen = false;
  run.cdMuted = false;
  run.cdPending = 0;
}

}  // namespace layer

using namespace layer;

void muteCdAudio(bool mute) {
  if (mute == run.cdMuted) return;
  run.cdMuted = mute;
  if (!run.cdOpen || !run.cdLibrary) return;
  if (mute) {
    run.cdLibrary->pause();
  } else if (run.cdPending != 0) {
    run.cdLibrary->playTrack(run.cdPending);
    run.cdPending = 0;
  } else {
    run.cdLibrary->resume();
  }
}

}  // namespace seam
