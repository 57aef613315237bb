/*
 * Defines the one shared keyboard record, starting from its header's defaults.
 */
#include "records/keyboard.h"

KeyboardState keyboard;
