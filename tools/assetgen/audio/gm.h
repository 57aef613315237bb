// General MIDI program numbers (0-based) and drum keys used by the tracks.
#pragma once

namespace assetgen::audio::gm {

// Values go into the program change message as they are, and SmfTrack::program accepts 0 to 127.
// Printed General MIDI lists usually count from 1, so take one off when adding an entry: Flute is
// 74 there and 73 here. The enum is unscoped so that a name converts to int without a cast.
enum Program : int {
  AcousticGrand = 0, BrightPiano = 1, ElectricPiano = 4, ElectricPiano2 = 5, Harpsichord = 6, Celesta = 8,
  Glockenspiel = 9, MusicBox = 10, Vibraphone = 11, Marimba = 12, Xylophone = 13, TubularBells = 14,
  DrawbarOrgan = 16, RockOrgan = 18, ChurchOrgan = 19, Accordion = 21,
  NylonGuitar = 24, SteelGuitar = 25, JazzGuitar = 26, CleanGuitar = 27, MutedGuitar = 28, OverdriveGuitar = 29,
  DistortionGuitar = 30,
  AcousticBass = 32, FingerBass = 33, PickBass = 34, FretlessBass = 35, SlapBass = 36, SynthBass = 38, SynthBass2 = 39,
  Violin = 40, Viola = 41, Cello = 42, Contrabass = 43, TremoloStrings = 44, Pizzicato = 45, Harp = 46, Timpani = 47,
  Strings = 48, SlowStrings = 49, SynthStrings = 50, ChoirAahs = 52, VoiceOohs = 53, OrchestraHit = 55,
  Trumpet = 56, Trombone = 57, Tuba = 58, MutedTrumpet = 59, FrenchHorn = 60, Brass = 61, SynthBrass = 62,
  SopranoSax = 64, AltoSax = 65, TenorSax = 66, BaritoneSax = 67, Oboe = 68, EnglishHorn = 69, Bassoon = 70,
  Clarinet = 71, Piccolo = 72, Flute = 73, Recorder = 74, PanFlute = 75, Whistle = 78, Ocarina = 79,
  SquareLead = 80, SawLead = 81, Calliope = 82, ChiffLead = 83, CharangLead = 84, VoiceLead = 85, FifthsLead = 86,
  BassLead = 87, NewAgePad = 88, WarmPad = 89, PolySynthPad = 90, ChoirPad = 91, BowedPad = 92, MetallicPad = 93,
  HaloPad = 94, SweepPad = 95, Crystal = 98, Atmosphere = 99, Brightness = 100,
  Sitar = 104, Banjo = 105, Kalimba = 108, Bagpipe = 109, Fiddle = 110, SteelDrums = 114,
};

// Kits are program numbers too, but they mean a drum set only on the percussion channel; on a
// melodic channel 40 would be a violin. Synths that know only the basic General MIDI set may play
// the standard kit for all of them.
enum Kit : int { StandardKit = 0, RoomKit = 8, PowerKit = 16, ElectronicKit = 24, Tr808Kit = 25, JazzKit = 32,
                 BrushKit = 40, OrchestraKit = 48 };

// These are note numbers, not programs: on the percussion channel the pitch selects the
// instrument, so transposing a drum part would change its instruments.
enum Drum : int {
  Kick = 36, AcousticKick = 35, SideStick = 37, Snare = 38, Clap = 39, ElectricSnare = 40, LowFloorTom = 41,
  ClosedHat = 42, HighFloorTom = 43, PedalHat = 44, LowTom = 45, OpenHat = 46, LowMidTom = 47, HighMidTom = 48,
  Crash = 49, HighTom = 50, Ride = 51, China = 52, RideBell = 53, Tambourine = 54, Splash = 55, Cowbell = 56,
  Crash2 = 57, HighBongo = 60, LowBongo = 61, MuteConga = 62, OpenConga = 63, LowConga = 64, HighTimbale = 65,
  Cabasa = 69, Maracas = 70, Claves = 75, HighWoodBlock = 76, LowWoodBlock = 77, MuteTriangle = 80, OpenTriangle = 81,
  Shaker = 82,
};

}  // namespace assetgen::audio::gm
