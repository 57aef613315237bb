#include "persist/startup_check.h"

bool runStartupCheck() { return true; }
