#include "protocols/modules/ssh2_module.h"

#include "protocols/modules/ssh_library_setup.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/modules/sftp_module.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "protocols/widgets/ssh2_session_pages.h"
#include "protocols/widgets/ssh2_wizard_page.h"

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
    entry.createConfigPlugin = CreateSsh2QuickConnectPanel;
    entry.createShellCommandPlugin = CreateSshShellCommandPlugin;
    entry.createProtocolPages = CreateSshProtocolPages;
    entry.createWizardPage = CreateSsh2WizardPage;
    entry.destroyWizardPage = DestroySsh2WizardPage;
    // The global SSH2 options and their two pages, as the SFTP module has them.
    FillSshGlobalHooks(entry);
    return true;
}

void UnregisterSsh2Module() { TearDownSshLibrary(g_ssh2SetUp); }
