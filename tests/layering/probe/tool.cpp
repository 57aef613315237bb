// Must not compile as the core compiles: the tools stand above the core.
#include "tools/game-script/dump.h"
