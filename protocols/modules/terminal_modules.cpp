#include "protocols/modules/terminal_modules.h"

#include "protocols/local/local_config.h"
#include "protocols/raw/raw_config.h"
#include "protocols/serial/serial_config.h"
#include "protocols/telnet/telnet_config.h"

namespace {

IConnectConfig* NewSerialConfig(VProfileKey* key, ConnectConfigOwner*) { return new SerialConfig(key); }
// Stores nothing: the key is not read.
IConnectConfig* NewLocalConfig(VProfileKey*, ConnectConfigOwner*) { return new LocalConfig(); }
IConnectConfig* NewTelnetConfig(VProfileKey* key, ConnectConfigOwner* owner)
{
    return static_cast<ConnectConfig*>(new TelnetConfig(key, owner));
}
IConnectConfig* NewRawConfig(VProfileKey* key, ConnectConfigOwner* owner)
{
    return static_cast<ConnectConfig*>(new RawConfig(key, owner));
}

}  // namespace

bool RegisterSerialModule(void*, ProtocolModuleEntry& entry, VReportMessageParams&)
{
    entry.flags = 0;
    entry.createConnectConfig = NewSerialConfig;
    return true;
}

bool RegisterLocalShellModule(void*, ProtocolModuleEntry& entry, VReportMessageParams&)
{
    entry.flags = 0;
    entry.createConnectConfig = NewLocalConfig;
    return true;
}

bool RegisterTelnetModule(void*, ProtocolModuleEntry& entry, VReportMessageParams&)
{
    entry.flags = 0;
    entry.createConnectConfig = NewTelnetConfig;
    return true;
}

bool RegisterRawModule(void*, ProtocolModuleEntry& entry, VReportMessageParams&)
{
    entry.flags = 0;
    entry.createConnectConfig = NewRawConfig;
    return true;
}
