// The calls of platform/files.h that go through the recording layer, declared once for both sides
// of the seam: platform/files.h includes this inside namespace platform (what the core calls),
// platform/journal/backend.h inside namespace platform::backend (what each backend answers).
// Nothing else includes it, and it has no guard, so that both can.

// Reads up to maxBytes from the start of an existing regular file; nothing when it cannot be
// opened for reading. A read error ends the data early.
std::optional<std::vector<uint8_t>> readFileStart(std::string_view gameName, size_t maxBytes);

// The name is an existing regular file that can be opened for reading (a folder cannot).
bool canOpenForReading(std::string_view gameName);

// Overwrites the first bytes of an EXISTING, writable regular file with content; whatever the
// file held beyond them stays. Never creates the file: when it is missing (or is a folder, or a
// link that leads nowhere) nothing is written and the result is false.
// The new content goes to a temporary file beside the real one (a link is followed to it),
// which is flushed to disk and then renamed over it, and the folder is flushed: whenever the
// program or the machine stops, the file holds either its old content or the new one. The
// file keeps its permissions. False, with the old file untouched, when any step fails.
// Every rewrite of a file (this one and the next) holds a lock on it that every copy of the game
// takes, so games sharing a folder rewrite it one after the other.
bool overwriteExistingFile(std::string_view gameName, std::span<const uint8_t> content);

// Replaces the whole of an EXISTING regular file, as overwriteExistingFile does, with what update
// makes of its content as it is at that moment (its first maxBytes): the read and the write happen
// under the file's lock, so a change another game saved in between is seen, not overwritten.
// False, with the old file untouched, when the file is missing or any step fails.
bool updateExistingFile(std::string_view gameName, size_t maxBytes,
                        const std::function<std::vector<uint8_t>(std::span<const uint8_t> current)>& update);

// Why the last overwriteExistingFile or updateExistingFile failed: an errno value (ENOENT when the
// file is missing, ENOSPC when the disk is full…), 0 when it worked.
int lastWriteError();

// Removes the temporary files that rewrites of this file left when they were stopped midway (the
// program killed, the machine off). A rewrite still running elsewhere keeps its own.
void removeStaleTemporaries(std::string_view gameName);
