/*
 * Keeps the chosen music source and track in one shared state and turns the player's controls, the
 * start-up load and a regular poll into calls on the MIDI player or the CD interface. The controls
 * and the MIDI paths end in playMusicTrack, which forces the track into range; a CD start goes
 * through cdStart, which may switch the source to MIDI. Music moves on by itself only while
 * pollMusic keeps being called.
 */
#include "audio/music.h"

#include <string>

#include "audio/midi.h"
#include "audio/sound.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "records/loop.h"
#include "xon/xon.h"

// MIDI track numbers index this table, so its order is the playing order.
const MusicTrack trackTable[midiTrackCount] = {
    {"Quorix", "Night Glass", "data\\music0.mid", 392, 0},
    {"Beethoven", "Ode to Joy", "data\\music1.mid", 272, 0},
    {"C. Petzold", "Minuet in G", "data\\music2.mid", 233, 0},
    {"Edvard Grieg", "Peer Gynt", "data\\music3.mid", 279, 0},
    {"Quorix", "Night Swing", "data\\music4.mid", 231, 0},
    {"Traditional", "Greensleeves", "data\\music5.mid", 288, 0},
    {"Quorix", "Jade Bossa", "data\\music6.mid", 211, 0},
    {"Quorix", "Slate Storm", "data\\music7.mid", 242, 0},
    {"Quorix", "Ruby Jig", "data\\music8.mid", 216, 0},
    {"Quorix", "Final Cascade", "data\\music9.mid", 138, 0},
};

MusicState music;

static constexpr uint32_t cdPollInterval = 2000;

// Leaves currentTrack and cdPollTick alone; the callers set both.
static void cdPlayTrack(int track) {
  platform::traceEvent("cd play " + std::to_string(track));
  Xon_CD_play_track(track);
}

void playMusicTrack(int track) {
  music.currentTrack = track;
  if (music.musicSource == MidiSource) {
    // MIDI tracks run from 0 and CD tracks from 1. The check comes before the table is indexed: a
    // track of 10 would read past its end, and becomes 0.
    if (music.currentTrack >= midiTrackCount || music.currentTrack < 0) music.currentTrack = 0;
    const char* path = trackTable[music.currentTrack].path;
    stopMidi();
    loadMidi(path);
    playMidi(path, 100);
  } else if (music.musicSource == CdSource) {
    if (music.currentTrack > music.cdTrackCount || music.currentTrack < 1) music.currentTrack = 1;
    cdPlayTrack(music.currentTrack);
    music.cdPollTick = platform::tickCount();
    owesNoTicksBefore(music.cdPollTick);
  }
}

void nextMusicTrack() {
  music.currentTrack += 1;
  if (music.musicSource == MidiSource && music.currentTrack >= midiTrackCount) music.currentTrack = 0;
  if (music.musicSource == CdSource && music.currentTrack > music.cdTrackCount) music.currentTrack = 1;
  playMusicTrack(music.currentTrack);
}

// The wrap has to happen here: from MIDI track 0 the step gives -1, which becomes 9, while
// playMusicTrack would turn -1 back into 0.
void previousMusicTrack() {
  music.currentTrack -= 1;
  if (music.musicSource == MidiSource && music.currentTrack < 0) music.currentTrack = midiTrackCount - 1;
  if (music.musicSource == CdSource && music.currentTrack < 1) music.currentTrack = music.cdTrackCount;
  playMusicTrack(music.currentTrack);
}

// When the CD cannot be opened, MIDI track 0 is already playing on return, so callers must look at
// musicSource again before starting a disc track.
void cdStart() {
  music.cdPollTick = platform::tickCount();
  if (Xon_CD_init() != 0) {
    music.musicSource = MidiSource;
    music.currentTrack = 0;
    playMusicTrack(0);
    return;
  }
  music.cdTrackCount = Xon_CD_get_num_tracks();
}

void cdStopAndClose() {
  platform::traceEvent("cd stop");
  Xon_CD_stop();
  Xon_CD_close();
}

// With CD music on, starts the disc at track 1 unless it has fallen back to MIDI.
static void startCdFromFirstTrack() {
  cdStart();
  if (music.musicSource == CdSource) {
    music.currentTrack = 1;
    cdPlayTrack(1);
  }
}

void pollMusic() {
  if (music.musicStopped) return;
  if (music.musicSource == CdSource) {
    const uint32_t now = platform::tickCount();
    // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000700 it
    // is 2048, which is over 2000, so the poll is due.
    if (now - music.cdPollTick > cdPollInterval) {
      music.cdPollTick = now;
      if (Xon_CD_is_playing() == 0) {
        // A silent disc means either a finished track or a failed drive. A non-zero result from
        // the pause is taken as failure and moves the music to MIDI; zero leads on to the next
        // track.
        if (Xon_CD_pause() != 0) {
          music.musicSource = MidiSource;
          cdStopAndClose();
          music.currentTrack = 0;
          playMusicTrack(0);
        } else {
          Xon_CD_resume();
          music.currentTrack += 1;
          if (music.currentTrack > music.cdTrackCount) music.currentTrack = 1;
          restartFrameRateWindow();
          cdPlayTrack(music.currentTrack);
        }
      }
    }
  }
  if (music.musicSource == MidiSource && !midiStillPlaying()) nextMusicTrack();
}

void loadAudio(void (*step)()) {
  for (int effect = 0; effect < SoundEffectCount; ++effect) {
    if (soundAvailable) loadSound(static_cast<SoundEffect>(effect));
    // Called even when sound is unavailable, so the caller counts the same 22 steps (12 effects,
    // 10 tracks) either way.
    step();
  }
  for (const MusicTrack& track : trackTable) {
    loadMidi(track.path);
    step();
  }
  // Loading and playing the saved track is what playMusicTrack does; it also brings a track
  // outside the table back to 0.
  if (music.musicSource == MidiSource) {
    playMusicTrack(music.currentTrack);
  } else if (music.musicSource == CdSource) {
    startCdFromFirstTrack();
  }
}

void stopMusic() {
  if (music.musicSource == MidiSource)
    stopMidi();
  else if (music.musicSource == CdSource)
    cdStopAndClose();
  // Keeps pollMusic from taking the silence for a track's end and starting the next one.
  music.musicStopped = true;
}

void startMusic() {
  music.musicStopped = false;
  if (music.musicSource == CdSource) startCdFromFirstTrack();
  if (music.musicSource == MidiSource) playMusicTrack(music.currentTrack);
}

void toggleMusicSource() {
  if (music.musicSource == CdSource) {
    cdStopAndClose();
    music.musicSource = MidiSource;
    music.currentTrack = 0;
    playMusicTrack(0);
  } else {
    stopMidi();
    // Set before the start, because startCdFromFirstTrack plays the disc only if the source is
    // still CD after cdStart.
    music.musicSource = CdSource;
    startCdFromFirstTrack();
  }
}

void shutdownAudio() {
  // The effect buffers go first, while the sound output they were made on is still open.
  for (int effect = 0; effect < SoundEffectCount; ++effect) releaseSound(static_cast<SoundEffect>(effect));
  stopMidi();
  if (midiAvailable) Xon_MIDI_unload();
  if (soundAvailable) shutdownSound();
  if (music.musicSource == CdSource) cdStopAndClose();
}
