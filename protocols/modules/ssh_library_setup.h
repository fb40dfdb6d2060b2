// What the programs hand the protocol modules (socket factory, product
// identity, socket-chain hook), and the one-time start of the SSH library
// that each file-transfer module performs under a set-up flag of its own.
#pragma once

#include "foundation/reports/report_message.h"
#include "ssh/library_settings.h"

class IConnectConfig;
class ISocket;
class VProfileKey;

namespace SSH2 {
class IDebugOutput;
}

// The top of the session's socket chain with one reference, or null.
using SessionSocketChainHook = ISocket* (*)(IConnectConfig* config, SSH2::IDebugOutput* log);

struct ApplicationHookTable {
    SSH2::SocketFactory socketFactory = nullptr;   // null: a plain socket on the process selector
    const char* productName = "Portage";
    const char* productVersion = "";
    SessionSocketChainHook socketChain = nullptr;  // null: the standard chain below
    VProfileKey* configRoot = nullptr;   // the configuration folder: firewall entries, global options
    // The library's counted start and stop.
    bool (*startLibrary)(VReportMessageParams* result) = nullptr;
    int (*stopLibrary)() = nullptr;
};

void SetApplicationHookTable(const ApplicationHookTable& table);
const ApplicationHookTable& GetApplicationHookTable();

// Through the table's hook, or the standard chain: a plain socket, the
// pre-connect command, then the firewall entry's proxy.
ISocket* CreateSessionSocketChain(IConnectConfig* config, SSH2::IDebugOutput* log);

enum SshSetupSteps : unsigned {
    kSetupDispatcher = 1,     // the deferred-procedure dispatcher
    kSetupConfigHooks = 2,    // socket chain and host-name prompt of the model
};

// Starts the library and installs the process services once per flag; a
// failed start leaves the flag clear so that the next call tries again.
bool SetUpSshLibrary(bool& flag, unsigned steps, VReportMessageParams& error);
// Releases the global SSH2 options, then stops the library once when the
// flag is set.
void TearDownSshLibrary(bool& flag);
