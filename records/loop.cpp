/*
 * Defines the one shared loop record, inactive and at zero ticks.
 */
#include "records/loop.h"

LoopState loop;
