// The timer dispatcher of the programs: Qt timers on the creating thread,
// one per id, each calling the sink it was set with.
#pragma once

#include "engine/base/app_services.h"

// A new dispatcher on the calling thread (one reference).
ITimerDispatcher* CreateQtTimerDispatcher();
