// How long a connection waits for a server that says nothing, in both
// programs: the connections' idle time-out when one is set, else
// "Timeout"; 0 for no limit.
#pragma once

#include <cstdint>

class GlobalConfig;

int32_t ServerWaitSeconds(const GlobalConfig* global);
