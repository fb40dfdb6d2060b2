#include "net/chain/socket_chain.h"

#include "foundation/runtime/dispatcher.h"
#include "net/command_socket.h"
#include "net/proxy_socket.h"

VFirewallSettings::VFirewallSettings(FirewallConfig* firewall, IParentable* parent)
    : m_firewall(AddRefPointer(firewall)), m_parent(parent)
{
}

VFirewallSettings::~VFirewallSettings() {}

VString VFirewallSettings::GetType() { return m_firewall->GetType(); }

VString VFirewallSettings::GetHost() { return m_firewall->GetHost(); }

uint16_t VFirewallSettings::GetPort() { return m_firewall->GetPort(); }

bool VFirewallSettings::GetUserName(VString& name) { return m_firewall->GetUserName(name, m_parent); }

bool VFirewallSettings::GetPassword(VString& password) { return m_firewall->GetPassword(password, m_parent); }

VString VFirewallSettings::GetPrompt() { return m_firewall->GetPrompt(); }

VString VFirewallSettings::GetCommand() { return m_firewall->GetCommand(); }

namespace {

SessionFirewallHook g_sessionFirewall = nullptr;
void* g_sessionFirewallContext = nullptr;

// Puts `layer` (one reference, or null to keep the chain) on top.
void Stack(VUnknownPointer<ISocket>& chain, ISocket* layer)
{
    if (!layer)
        return;
    chain = layer;
}

}  // namespace

void SetSessionFirewallHook(SessionFirewallHook hook, void* context)
{
    g_sessionFirewall = hook;
    g_sessionFirewallContext = context;
}

bool BuildSocketChain(ISocket* base, const SocketChainSettings& settings, SSH2::IDebugOutput* log,
                      IDeferredProcedureDispatcher* dispatcher, ISocket** out, VReportMessageParams& report)
{
    *out = nullptr;
    if (!base)
        return false;
    VUnknownPointer<ISocket> chain = AddRefPointer(base);
    if (!settings.preConnectCommand.IsEmpty())
        Stack(chain, new VCommandSocket(chain, dispatcher ? dispatcher : GetDeferredProcedureDispatcher(), log,
                                        settings.preConnectCommand.GetString()));

    if (settings.sessionFirewall) {
        ISocket* replacement = nullptr;
        if (settings.sessionFirewall(settings.sessionFirewallContext, settings.firewallName.GetString(), chain,
                                     settings.target, log, &replacement, report)) {
            if (!replacement) {
                replacement = base;
                base->AddRef();
            }
            *out = replacement;
            return true;
        }
    }

    if (settings.firewall && !settings.firewallName.IsEmpty() && settings.firewallName != "None") {
        VUnknownPointer<VFirewallSettings> entry(new VFirewallSettings(settings.firewall, settings.promptParent));
        Stack(chain, CreateFirewallSocket(entry, chain));
    }
    *out = chain.Detach();
    return true;
}

bool BuildSocketChain(IConnectConfig* config, VProfileKey* root, ISocket* base, SessionFirewallHook sessionFirewall,
                      void* sessionFirewallContext, SSH2::IDebugOutput* log, IDeferredProcedureDispatcher* dispatcher,
                      ISocket** out, VReportMessageParams& report)
{
    *out = nullptr;
    if (!config)
        return false;
    SocketChainSettings settings;
    VString command;
    command.MakeSecure();
    if (config->GetPreConnectCommand(0, command))
        settings.preConnectCommand = command;
    settings.firewallName = config->GetFirewallName();
    VUnknownPointer<FirewallConfig> firewall(config->CreateFirewallConfig(root));
    settings.firewall = firewall.Get();
    if (!sessionFirewall) {
        sessionFirewall = g_sessionFirewall;
        sessionFirewallContext = g_sessionFirewallContext;
    }
    settings.sessionFirewall = sessionFirewall;
    settings.sessionFirewallContext = sessionFirewallContext;
    settings.target = config;
    // The firewall's questions go over the window the settings were given.
    settings.promptParent = QueryHeldInterface<IParentable>(config, IID_IParentable);
    return BuildSocketChain(base, settings, log, dispatcher, out, report);
}
