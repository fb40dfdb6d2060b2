#include "protocols/modules/module_table.h"

#include <atomic>
#include <cstring>

#include "config/model/model_messages.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/sftp/sftp_connection.h"
#include "protocols/modules/ftp_module.h"
#include "protocols/modules/product_modules.h"
#include "protocols/modules/sftp_module.h"
#include "protocols/modules/ssh2_module.h"
#include "protocols/modules/terminal_modules.h"

const ProtocolModuleRow ProtocolModuleTable[] = {
    {"SSH2", RegisterSsh2Module, UnregisterSsh2Module},
    {"SSH1", RegisterSsh2Module, UnregisterSsh2Module},
    {"SFTP", RegisterSftpModule, UnregisterSftpModule},
    {"SCP", RegisterScpModule, UnregisterScpModule},
    {"FTP", RegisterFtpModule, nullptr},
    {"FTP/SSL (implicit)", RegisterFtpSslModule, nullptr},
    {"FTP/SSL (explicit)", RegisterFtpSslModule, nullptr},
    {"Serial", RegisterSerialModule, nullptr},
    {"Local Shell", RegisterLocalShellModule, nullptr},
    {"Telnet", RegisterTelnetModule, nullptr},
    {"Raw", RegisterRawModule, nullptr},
    {nullptr, nullptr, nullptr},
};

namespace {
std::atomic<StreamFactoryLookup> g_streamFactories{nullptr};
std::atomic<ModuleWindowsFiller> g_windowsFiller{nullptr};
}  // namespace

void SetStreamFactoryLookup(StreamFactoryLookup lookup)
{
    g_streamFactories = lookup;
}

void SetModuleWindowsFiller(ModuleWindowsFiller filler)
{
    g_windowsFiller = filler;
}

const ProtocolModuleRow* FindProtocolModuleRow(const char* protocolName)
{
    for (const ProtocolModuleRow* row = ProtocolModuleTable; protocolName && row->protocolName; row++)
        if (strcmp(row->protocolName, protocolName) == 0)
            return row;
    return nullptr;
}

uint32_t ResolveProtocolModule(ProtocolModuleEntry& entry, VReportMessageParams& error)
{
    const ProtocolModuleRow* row = FindProtocolModuleRow(entry.protocolName.GetString());
    if (!row) {
        error.Reset(kMsgModuleNotFound);
        return kMsgModuleNotFound;
    }
    entry.unregister = row->unregisterModule;
    try {
        if (row->registerModule(nullptr, entry, error)) {
            if (StreamFactoryLookup lookup = g_streamFactories)
                entry.createStream = lookup(entry.protocolName.GetString());
            if (ModuleWindowsFiller fill = g_windowsFiller)
                fill(entry);
            return 0;
        }
    } catch (...) {
        error.Reset(kMsgModuleRegisterException);
        return kMsgModuleRegisterException;
    }
    // A module that failed is not kept, so it has nothing to undo.
    entry.unregister = nullptr;
    return error.GetCode() ? error.GetCode() : kMsgModuleRegisterException;
}

bool LoadFileClientModules(VReportMessageParams& error, ProtocolModuleReporter reporter)
{
    if (!LoadProtocolModulesForProduct(GetProtocolModuleRegistry(), kProductFileClient, "/usr/lib/tarnwick",
                                       ResolveProtocolModule, reporter, error))
        return false;
    RegisterFtpConnections();
    RegisterSftpConnections();
    return true;
}
