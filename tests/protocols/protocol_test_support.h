// What the protocol tests share: the file client's modules registered in
// the process-wide registry, as the file client does at start-up.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "config/model/protocol_registry.h"
#include "protocols/modules/command_line_report.h"
#include "protocols/modules/module_table.h"
#include "protocols/widgets/module_windows.h"

namespace twtest {

// The named modules for a program, unless already registered.
inline void RegisterModules(std::initializer_list<const char*> names, int product)
{
    InstallProtocolWindows();
    ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    for (const char* name : names) {
        if (registry.Find(name) >= 0)
            continue;
        int index = -1;
        VReportMessageParams error;
        RegisterProtocolModule(registry, "/usr/lib/tarnwick", name, name, product, 0, index, ResolveProtocolModule,
                               nullptr, nullptr, error);
    }
}

inline void RegisterFileTransferModules()
{
    RegisterModules({"SFTP", "SCP", "FTP", "FTP/SSL (implicit)", "FTP/SSL (explicit)"}, 6);
}

// The terminal client's modules this library carries.
inline void RegisterTerminalModules() { RegisterModules({"Telnet", "Serial", "Local Shell", "Raw"}, 3); }

// The terminal client's SSH2 module, under its names "SSH2" and "SSH1".
inline void RegisterTerminalSshModules() { RegisterModules({"SSH2", "SSH1"}, 3); }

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
