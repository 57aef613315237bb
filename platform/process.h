// Running a command line through the command interpreter.
#pragma once
#include <string>

namespace platform {

// Runs line through /bin/sh -c and waits for it to end; returns its exit status, -1 if it could not run.
int runCommand(const std::string& line);

}  // namespace platform
