// The calls of platform/process.h that go through the recording layer, declared once for both sides
// of the seam: platform/process.h includes this inside namespace platform (what the core calls),
// platform/journal/backend.h inside namespace platform::backend (what each backend answers).
// Nothing else includes it, and it has no guard, so that both can.

// Runs line through /bin/sh -c and waits for it to end; returns its exit status, -1 if it could not run.
int runCommand(const std::string& line);
