/*
 * Runs espeak-ng as a child process and returns its speech as one channel at the project's sample
 * rate. speak creates a scratch folder, starts the program with its output sent there, waits for
 * it, then decodes, mixes down and resamples the WAV. The folder's lifetime is tied to the call,
 * so it is cleaned up on errors as well.
 */
#include "audio/speech.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "audio/wav.h"

extern char** environ;

namespace assetgen::audio {

namespace {
const char* const kMissing =
    "espeak-ng is needed to make the spoken sound effects but was not found; "
    "install the Debian package espeak-ng";

// A private scratch folder, removed with everything in it when the request ends.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "assetgen-voice-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path only after this
    // call.
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder for speech: " + std::string(std::strerror(errno)));
    path_ = pattern;
  }
  ~ScratchDir() {
    // The error_code overload reports failure without throwing for it; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Yields an empty string if the file is missing or empty, so the error message simply ends without
// a detail.
std::string firstLine(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}
}  // namespace

Signal speak(const SpeechRequest& r) {
  ScratchDir scratch;
  const std::string wav = (scratch.path() / "speech.wav").string();
  const std::string log = (scratch.path() / "stderr.txt").string();
  // The text goes in as one argument of a direct exec: no shell sees it.
  std::vector<std::string> args = {"espeak-ng",
                                   "-v",
                                   r.voice,
                                   "-s",
                                   std::to_string(r.wordsPerMinute),
                                   "-p",
                                   std::to_string(r.pitch),
                                   "-a",
                                   std::to_string(r.amplitude),
                                   "-z",
                                   "-w",
                                   wav};
  if (r.ssml) args.push_back("-m");
  // Ends the options, so a phrase that begins with a dash is still read as text.
  args.push_back("--");
  args.push_back(r.text);
  // These pointers refer to the strings in args, which must stay unchanged until the spawn. The
  // list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == ENOENT) throw std::runtime_error(kMissing);
  if (spawned != 0) throw std::runtime_error("cannot run espeak-ng: " + std::string(std::strerror(spawned)));
  int status = 0;
  // A signal can interrupt the wait, in which case it is simply repeated.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("lost track of espeak-ng: " + std::string(std::strerror(errno)));
  // Some systems report a failed exec only through the child's exit code 127, so a missing program
  // is checked for here as well as after the spawn.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) throw std::runtime_error(kMissing);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("espeak-ng failed speaking \"" + r.text + "\": " + firstLine(log));

  const DecodedWav decoded = decodeWav(readFileBytes(wav), "espeak-ng output");
  if (decoded.sound.frames() == 0) throw std::runtime_error("espeak-ng produced no speech for \"" + r.text + "\"");
  Signal mono = decoded.sound.channels[0];
  // Averaging keeps the mix within the range of the two channels, where a plain sum could double
  // the level.
  if (decoded.sound.channels.size() == 2)
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (mono[i] + decoded.sound.channels[1][i]);
  return decoded.sampleRate == kSampleRate ? mono : resample(mono, decoded.sampleRate, kSampleRate);
}

}  // namespace assetgen::audio
