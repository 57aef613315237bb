// The tests' way into the file writes of platform/files.h.
#pragma once
#include <functional>

namespace platform {

// For tests: called after the temporary file is on disk and before it is renamed into place.
// Returning false makes the write give up there, as a failing rename would. Empty: none.
void setBeforeRenameHook(std::function<bool()> hook);

}  // namespace platform
