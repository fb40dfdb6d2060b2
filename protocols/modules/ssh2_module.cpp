#include "protocols/modules/ssh2_module.h"

#include "protocols/modules/ssh_library_setup.h"

namespace {
bool g_ssh2SetUp = false;
}

bool RegisterSsh2Module(void*, ProtocolModuleEntry& entry, VReportMessageParams& error)
{
    if (!SetUpSshLibrary(g_ssh2SetUp, kSetupDispatcher | kSetupConfigHooks, error))
        return false;
    entry.flags = 0;
    return true;
}

void UnregisterSsh2Module() { TearDownSshLibrary(g_ssh2SetUp); }
