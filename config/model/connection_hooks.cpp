#include "config/model/connection_hooks.h"

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/scoped_lock.h"

namespace {

// Never freed: a hook may be read while the process ends.
VCriticalSection* HooksLock()
{
    static VCriticalSection* lock = new VCriticalSection();
    return lock;
}

ConnectionHooks& Hooks()
{
    static ConnectionHooks hooks;
    return hooks;
}

}  // namespace

void SetCommandSocketFactory(SocketChainFactory factory)
{
    ScopedLock guard(HooksLock());
    Hooks().socketChain = factory;
}

void SetHostnamePromptCallback(HostnamePromptCallback prompt)
{
    ScopedLock guard(HooksLock());
    Hooks().hostnamePrompt = prompt;
}

ConnectionHooks GetConnectionHooks()
{
    ScopedLock guard(HooksLock());
    return Hooks();
}

// The hooks are called on a copy, never under the lock: the prompt shows a
// dialog and the factory may connect.
ISocket* BuildConnectSocketChain(IConnectConfig* config)
{
    ConnectionHooks hooks = GetConnectionHooks();
    return hooks.socketChain ? hooks.socketChain(config) : nullptr;
}

int PromptForHostname(void* parentWidget, VString& hostName)
{
    ConnectionHooks hooks = GetConnectionHooks();
    return hooks.hostnamePrompt ? hooks.hostnamePrompt(parentWidget, hostName) : 0;
}
