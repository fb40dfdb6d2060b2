// What the protocol tests share: the file client's modules registered in
// the process-wide registry, as the file client does at start-up.
#pragma once

#include "config/model/protocol_registry.h"
#include "protocols/modules/module_table.h"

namespace twtest {

inline void RegisterFileTransferModules()
{
    ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    for (const char* name : {"SFTP", "SCP", "FTP", "FTP/SSL (implicit)", "FTP/SSL (explicit)"}) {
        if (registry.Find(name) >= 0)
            continue;
        int index = -1;
        VReportMessageParams error;
        RegisterProtocolModule(registry, "/usr/lib/tarnwick", name, name, 6, 0, index, ResolveProtocolModule, nullptr,
                               nullptr, error);
    }
}

}  // namespace twtest
