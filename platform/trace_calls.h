// The calls of platform/trace.h that go through the recording layer, declared once for both sides
// of the seam: platform/trace.h includes this inside namespace platform (what the core calls),
// platform/journal/backend.h inside namespace platform::backend (what each backend answers).
// Nothing else includes it, and it has no guard, so that both can.

void traceEvent(const std::string& line);
