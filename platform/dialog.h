// Message boxes with one OK button.
#pragma once

namespace platform {

#include "platform/dialog_calls.h"

}  // namespace platform
