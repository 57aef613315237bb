// Must not compile as the core compiles: a backend is behind the seam.
#include "platform/headless/headless.h"
