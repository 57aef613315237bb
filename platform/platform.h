// The platform seam: everything the game needs of the machine, grouped by service.
// The core includes only these headers; each backend (sdl, headless) implements them.
#pragma once
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "platform/window.h"
