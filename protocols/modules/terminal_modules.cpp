#include "protocols/modules/terminal_modules.h"

#include "protocols/local/local_config.h"
#include "protocols/raw/raw_config.h"
#include "protocols/serial/serial_config.h"
#include "protocols/telnet/telnet_config.h"
#include "protocols/widgets/local_editors.h"
#include "protocols/widgets/raw_editors.h"
#include "protocols/widgets/serial_editors.h"
#include "protocols/widgets/telnet_editors.h"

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
    entry.createConfigPlugin = CreateSerialConfigPlugin;
    entry.createProtocolPages = CreateSerialProtocolPages;
    entry.createWizardPage = CreateSerialWizardPage;
    entry.destroyWizardPage = DestroySerialWizardPage;
    return true;
}

bool RegisterLocalShellModule(void*, ProtocolModuleEntry& entry, VReportMessageParams&)
{
    entry.flags = 0;
    entry.createConnectConfig = NewLocalConfig;
    entry.createConfigPlugin = CreateLocalConfigPlugin;
    return true;
}

bool RegisterTelnetModule(void*, ProtocolModuleEntry& entry, VReportMessageParams&)
{
    entry.flags = 0;
    entry.createConnectConfig = NewTelnetConfig;
    entry.createConfigPlugin = CreateTelnetConfigDialog;
    entry.createProtocolPages = CreateTelnetProtocolPages;
    entry.createWizardPage = CreateTelnetWizardPage;
    entry.destroyWizardPage = DestroyTelnetWizardPage;
    return true;
}

bool RegisterRawModule(void*, ProtocolModuleEntry& entry, VReportMessageParams&)
{
    entry.flags = 0;
    entry.createConnectConfig = NewRawConfig;
    entry.createConfigPlugin = CreateRawConfigDialog;
    entry.createProtocolPages = CreateRawProtocolPages;
    entry.createWizardPage = CreateRawWizardPage;
    entry.destroyWizardPage = DestroyRawWizardPage;
    return true;
}
