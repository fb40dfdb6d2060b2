#include "protocols/modules/ssh2_module.h"

#include "protocols/modules/ssh_library_setup.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/modules/sftp_module.h"

namespace {
// Shared by the "SSH2" and "SSH1" entries: one library set-up for both.
bool g_ssh2SetUp = false;
}

bool RegisterSsh2Module(void*, ProtocolModuleEntry& entry, VReportMessageParams& error)
{
    if (!SetUpSshLibrary(g_ssh2SetUp, kSetupDispatcher | kSetupConfigHooks, error))
        return false;
    entry.flags = 0;
    entry.createConnectConfig = entry.protocolName == "SSH1" ? CreateSSH1Config : CreateSSH2Config;
    // The global SSH2 options, as the SFTP module has them.
    FillSshGlobalHooks(entry);
    return true;
}

void UnregisterSsh2Module() { TearDownSshLibrary(g_ssh2SetUp); }
