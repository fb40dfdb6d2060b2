// What the protocol tests share: the file client's modules registered in
// the process-wide registry, as the file client does at start-up.
#pragma once

#include <string>
#include <vector>

#include "config/model/protocol_registry.h"
#include "protocols/modules/command_line_report.h"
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

// The terminal client's modules this library carries.
inline void RegisterTerminalModules()
{
    ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    for (const char* name : {"Telnet", "Serial", "Local Shell"}) {
        if (registry.Find(name) >= 0)
            continue;
        int index = -1;
        VReportMessageParams error;
        RegisterProtocolModule(registry, "/usr/lib/tarnwick", name, name, 3, 0, index, ResolveProtocolModule, nullptr,
                               nullptr, error);
    }
}

// Records what the command-line parsers report, instead of showing it.
class CommandLineReports {
public:
    CommandLineReports()
    {
        Seen().clear();
        SetCommandLineReportSink([](uint32_t code, const char* insert) {
            Seen().push_back(std::to_string(code) + ":" + (insert ? insert : ""));
        });
    }
    ~CommandLineReports() { SetCommandLineReportSink(nullptr); }
    // "<code>:<insert>" each, in order.
    static std::vector<std::string>& Seen()
    {
        static std::vector<std::string> seen;
        return seen;
    }
    static std::string Of(uint32_t code, const char* insert) { return std::to_string(code) + ":" + insert; }
};

}  // namespace twtest
