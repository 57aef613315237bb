// Running a command line through the command interpreter.
#pragma once
#include <string>

namespace platform {

#include "platform/process_calls.h"

}  // namespace platform
