// Compiles as the core compiles: its own folders and the seam are there.
#include "platform/clock.h"
#include "shell/menus.h"
#include "xon/xon.h"
