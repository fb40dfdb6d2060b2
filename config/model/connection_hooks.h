// The hooks the programs install for the protocol modules: how a socket
// chain is built for a connect configuration, and how the user is asked for
// a host name. One table per process.
#pragma once

#include "foundation/text/vstring.h"

class IConnectConfig;
class ISocket;

// The top of the chain with one reference, released by the caller; null
// when it cannot be built.
using SocketChainFactory = ISocket* (*)(IConnectConfig* config);
// The dialog result (1 when the user gave a host name, written to
// `hostName`; 0 when cancelled).
using HostnamePromptCallback = int (*)(void* parentWidget, VString& hostName);

struct ConnectionHooks {
    SocketChainFactory socketChain = nullptr;
    HostnamePromptCallback hostnamePrompt = nullptr;
};

void SetCommandSocketFactory(SocketChainFactory factory);
void SetHostnamePromptCallback(HostnamePromptCallback prompt);
// A copy of the table as it stands.
ConnectionHooks GetConnectionHooks();

// Through the installed hooks: null, or 0, when none is installed.
ISocket* BuildConnectSocketChain(IConnectConfig* config);
int PromptForHostname(void* parentWidget, VString& hostName);
