// Must not compile as the core compiles: shared platform code is behind the seam.
#include "platform/common/surface.h"
