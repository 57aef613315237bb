// The game folder's files and outside commands: what a file held is an answer, and a replay
// writes nothing and runs nothing unless asked to.
#include "platform/journal/layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/journal/backend.h"
#include "platform/process.h"
#include "platform/trace.h"

namespace seam::layer {

Fingerprint fileFingerprint(const char* gameName) {
  const std::string key = gameName ? gameName : "";
  // The first result for a name stands for as long as it is in the cache, a failed read included,
  // so later changes on disk go unseen.
  if (auto it = run.fileCache.find(key); it != run.fileCache.end()) return it->second;
  Fingerprint result = notRead;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the S_ISREG test
  // then turns down whatever is not a regular file.
  const int fd = ::open(platform::hostPath(key).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // One read may return less than asked, so this goes on until the fstat size is reached or
    // nothing more comes; size and hash then cover the bytes actually got.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    result = {true, {got, hashBytes(bytes.data(), bytes.size())}};
  }
  if (fd >= 0) ::close(fd);
  run.fileCache[key] = result;
  return result;
}

void putDataFile(Call call, bool ok, uint64_t size, uint64_t hash) {
  run.out.kind(Kind::DataFile);
  run.out.byte(static_cast<uint8_t>(call));
  run.out.byte(ok ? 1 : 0);
  // A failed load is stored with zeros, the same form checkDataFile gives a failure before
  // comparing.
  run.out.u64(ok ? size : 0);
  run.out.u64(ok ? hash : 0);
  ++run.answers;
}

void checkDataFile(Call call, const char* path, bool ok, uint64_t size, uint64_t hash) {
  expectCall(Kind::DataFile, call);
  const bool heldOk = run.in.byte() != 0;
  // All fields are taken before any comparison, in putDataFile's order, so checkStream can report
  // a damaged stream before its values are mistaken for a different file.
  const uint64_t heldSize = run.in.u64();
  const uint64_t heldHash = run.in.u64();
  checkStream();
  if (!ok) size = hash = 0;
  const std::string name = path ? path : "";
  // The outcome is compared first so that the message can say which side failed; different bytes
  // are reported separately below.
  if (heldOk != ok)
    refuse(std::string(callName(call)) + " " + name +
           (heldOk ? " fails here, but the recorded run loaded it" : " loads here, but it failed in the recorded run"));
  if (heldSize != size || heldHash != hash)
    refuse(std::string(callName(call)) + " " + name + " is not the file the recorded run loaded");
}

}  // namespace seam::layer

namespace platform {

using namespace seam;
using namespace seam::layer;

// ---- files.h, process.h

std::optional<std::vector<uint8_t>> readFileStart(std::string_view gameName, size_t maxBytes) {
  if (passing()) return backend::readFileStart(gameName, maxBytes);
  if (recording()) {
    auto bytes = backend::readFileStart(gameName, maxBytes);
    run.out.kind(Kind::FileBytes);
    // This flag tells a missing file from an empty one: no content is a lone 0, an empty file is 1
    // and length 0. A 300-byte result is 1, the varint AC 02, then the bytes.
    run.out.byte(bytes ? 1 : 0);
    if (bytes) {
      run.out.u64(bytes->size());
      run.out.raw(bytes->data(), bytes->size());
    }
    ++run.answers;
    return bytes;
  }
  expect(Kind::FileBytes, "readFileStart");
  if (run.in.byte() == 0) {
    checkStream();
    return std::nullopt;
  }
  const uint64_t size = run.in.u64();
  // Both bounds are tested before the bytes are taken: raw gives null when asked for more than is
  // left, and the vector below is built straight from that pointer.
  if (size > maxBytes || size > run.in.left()) refuse("the journal's events are damaged");
  const uint8_t* p = run.in.raw(static_cast<size_t>(size));
  checkStream();
  return std::vector<uint8_t>(p, p + size);
}

bool canOpenForReading(std::string_view gameName) {
  return boolAnswer(Call::CanOpen, [&] { return backend::canOpenForReading(gameName); });
}

// A replay writes nothing unless asked to (game-script writes the files as the run did): the
// run's answer stands in for the write.
bool overwriteExistingFile(std::string_view gameName, std::span<const uint8_t> content) {
  // At depth above 0 boolAnswer passes the call on itself, so without the depth test the file
  // would be written twice. The result here is dropped; the journal's answer is what the core
  // gets.
  if (run.mode == Mode::Playback && run.depth == 0 && run.options.writeFiles) {
    Aside inside;
    backend::overwriteExistingFile(gameName, content);
  }
  return boolAnswer(Call::Overwrite, [&] { return backend::overwriteExistingFile(gameName, content); });
}

namespace {

// Has the layout readFileStart records, because the playback of updateExistingFile reads this
// event back through readFileStart.
void putFileBytes(std::span<const uint8_t> bytes) {
  run.out.kind(Kind::FileBytes);
  run.out.byte(1);
  run.out.u64(bytes.size());
  run.out.raw(bytes.data(), bytes.size());
  ++run.answers;
}

}  // namespace

// The file's content as it was at the moment of the rewrite is an answer: the core's update makes
// the new content from it.
bool updateExistingFile(std::string_view gameName, size_t maxBytes,
                        const std::function<std::vector<uint8_t>(std::span<const uint8_t> current)>& update) {
  if (passing()) return backend::updateExistingFile(gameName, maxBytes, update);
  if (recording()) {
    // The old content is recorded from inside the callback, so its event comes before the Bool
    // result, and there is no FileBytes event if the backend never calls back.
    const bool r = backend::updateExistingFile(gameName, maxBytes, [&](std::span<const uint8_t> current) {
      putFileBytes(current);
      return update(current);
    });
    putBool(Call::Update, r);
    return r;
  }
  // The next event tells whether the run's callback was reached; if not, update is not called here
  // either and only the result is taken.
  if (nextKind("updateExistingFile") == Kind::FileBytes) {
    const std::optional<std::vector<uint8_t>> current = readFileStart(gameName, maxBytes);
    // update runs even when no file is to be written, so its effects in the core are repeated, and
    // it runs before the Aside, while seam calls are still answered by the journal.
    const std::vector<uint8_t> content = update(current ? *current : std::vector<uint8_t>{});
    if (run.options.writeFiles) {
      Aside inside;
      // The content on disk is ignored: what gets written was made from the recorded bytes.
      backend::updateExistingFile(gameName, maxBytes, [&](std::span<const uint8_t>) { return content; });
    }
  }
  return takeBool(Call::Update);
}

int lastWriteError() { return intAnswer(Call::WriteError, backend::lastWriteError); }

void removeStaleTemporaries(std::string_view gameName) {
  // Leaves no event in the journal, and is dropped in playback even with writeFiles set.
  command([&] { backend::removeStaleTemporaries(gameName); });
}

// A replay runs no outside program: the run's exit status stands in for it.
int runCommand(const std::string& line) {
  // The trace line goes first in every mode, so recording and playback make these two calls in the
  // same order.
  traceEvent("command " + line);
  return intAnswer(Call::RunCommand, [&] { return backend::runCommand(line); });
}

}  // namespace platform
