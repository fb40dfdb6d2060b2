// The one builder of a connection's socket chain: the base socket, then a
// local pre-connect command, then the firewall or proxy layer of the
// session's firewall entry, or what the session-firewall hook gives.
#pragma once

#include "config/model/connect_config.h"
#include "config/model/firewall_config.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/text/vstring.h"
#include "net/firewall_ui.h"
#include "net/socket.h"

class IDeferredProcedureDispatcher;

// A firewall entry as the proxy layers read it; prompts get `parent`.
class VFirewallSettings : public VUnknown<IFirewallUI> {
public:
    VFirewallSettings(FirewallConfig* firewall, IParentable* parent);
    ~VFirewallSettings() override;
    VFirewallSettings(const VFirewallSettings&) = delete;
    VFirewallSettings& operator=(const VFirewallSettings&) = delete;

    VString GetType() override;
    VString GetHost() override;
    uint16_t GetPort() override;
    bool GetUserName(VString& name) override;
    bool GetPassword(VString& password) override;
    VString GetPrompt() override;
    VString GetCommand() override;

private:
    VUnknownPointer<FirewallConfig> m_firewall;
    IParentable* m_parent;
};

// Another session used as the firewall (built by the connection layer).
// True with `replacement` set: that socket (one reference) becomes the
// chain; true without: the base socket is used and `report` shown; false:
// the ordinary firewall entry applies. `target` is the configuration the
// chain is for (may be null), `log` its connection's log.
using SessionFirewallHook = bool (*)(void* context, const char* firewallName, ISocket* chain, IConnectConfig* target,
                                     SSH2::IDebugOutput* log, ISocket** replacement, VReportMessageParams& report);

// The process's hook, installed once by the layer that builds session
// firewalls; BuildSocketChain of a configuration uses it when its caller
// gives none.
void SetSessionFirewallHook(SessionFirewallHook hook, void* context);

struct SocketChainSettings {
    VString preConnectCommand;   // empty: none
    VString firewallName;        // "None" or empty: a direct connection
    FirewallConfig* firewall = nullptr;   // the entry of that name, or null
    IParentable* promptParent = nullptr;   // the prompts' window; not held
    SessionFirewallHook sessionFirewall = nullptr;
    void* sessionFirewallContext = nullptr;
    IConnectConfig* target = nullptr;    // handed to the hook; not held
};

// Stacks the layers on `base` (reference kept by the caller) and gives the
// top of the chain with one reference. False, with the report filled, when
// a layer cannot be made; `out` is then null.
bool BuildSocketChain(ISocket* base, const SocketChainSettings& settings, SSH2::IDebugOutput* log,
                      IDeferredProcedureDispatcher* dispatcher, ISocket** out, VReportMessageParams& report);

// Asks the configuration for its pre-connect command and for the entry of
// its firewall (looked up under `root`), then builds as above; a null
// `sessionFirewall` means the process's hook.
bool BuildSocketChain(IConnectConfig* config, VProfileKey* root, ISocket* base, SessionFirewallHook sessionFirewall,
                      void* sessionFirewallContext, SSH2::IDebugOutput* log, IDeferredProcedureDispatcher* dispatcher,
                      ISocket** out, VReportMessageParams& report);
