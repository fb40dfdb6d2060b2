#include "config/model/server_wait.h"

#include "config/model/global_config.h"

int32_t ServerWaitSeconds(const GlobalConfig* global)
{
    if (!global)
        return 0;
    int32_t idle = global->GetConnectionIdleTimeout();
    if (idle > 0)
        return idle;
    int32_t timeout = global->GetTimeout();
    return timeout > 0 ? timeout : 0;
}
