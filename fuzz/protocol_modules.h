// The protocols of both programs, registered once for the process, as the
// file client does with the terminal client beside it.
#pragma once

#include <cstdlib>

#include "foundation/reports/report_message.h"
#include "protocols/modules/module_table.h"

namespace fuzz {

inline void RegisterEveryProtocol()
{
    static bool registered = [] {
        VReportMessageParams error;
        return LoadProtocolModules(GetProtocolModuleRegistry(), 6, 3, "/usr/lib/tarnwick", ResolveProtocolModule,
                                   [](VReportMessageParams&) -> uint32_t { return 0; }, error) > 0;
    }();
    if (!registered)
        abort();
}

}  // namespace fuzz
