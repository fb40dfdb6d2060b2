/*
 * Splits the questions of a firewall login between two sets of prompts: the target's, found
 * through its IAuthenticatorUISource, and the firewall session's own. The constructor looks both
 * up once, so LoginPrompts and SharedPrompts choose by a null test, and m_outerFirewall is set
 * only when m_outer is. SetFirewallContext(true) has to come before the login questions and be
 * taken back with false, or the target's prompts would keep the firewall's configuration.
 */
#include "connection/firewall/firewall_prompts.h"

#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {
const IID IID_IFirewallAuthenticationUI = {0x3c7f0a95, 0x1e48, 0x4b2d, {0xa6, 0x93, 0x5d, 0x20, 0xe8, 0x4b, 0x71, 0xc6}};
}  // namespace SSH2

namespace {

template <class I>
VUnknownPointer<I> Ask(IUnknown* object, const IID& iid)
{
    // The reference that QueryInterface returns passes to the smart pointer; a null object or a
    // refusal gives an empty one.
    I* face = nullptr;
    if (!object || object->QueryInterface(iid, reinterpret_cast<void**>(&face)) != S_OK)
        return VUnknownPointer<I>();
    return VUnknownPointer<I>(face);
}

}  // namespace

FirewallPromptRouter::FirewallPromptRouter(IAuthenticationConfig* firewall, IUnknown* target)
    : m_firewall(AddRefPointer(firewall)), m_own(new AuthenticatorUI(firewall))
{
    // GetAuthenticatorUI returns a counted reference, so it is taken over without another
    // AddRefPointer.
    if (auto* source = QueryHeldInterface<SSH2::IAuthenticatorUISource>(target, SSH2::IID_IAuthenticatorUISource))
        m_outer = VUnknownPointer<SSH2::IAuthenticatorUI>(source->GetAuthenticatorUI());
    m_outerFirewall = Ask<SSH2::IFirewallAuthenticationUI>(m_outer.Get(), SSH2::IID_IFirewallAuthenticationUI);
}

FirewallPromptRouter::~FirewallPromptRouter() {}

uint32_t FirewallPromptRouter::QueryInterface(const IID& iid, void** out)
{
    void* face = nullptr;
    // Each interface base has its own address inside the object, so the cast must come before the
    // conversion to void*.
    if (iid == SSH2::IID_IHostKeyVerifier)
        face = static_cast<SSH2::IHostKeyVerifier*>(this);
    else if (iid == SSH2::IID_IAuthenticatorUISource)
        face = static_cast<SSH2::IAuthenticatorUISource*>(this);
    return AnswerQueryInterface(static_cast<SSH2::IAuthenticatorUI*>(this), face, out);
}

void FirewallPromptRouter::SetDebugOutput(SSH2::IDebugOutput* output) { m_own->SetDebugOutput(output); }

void FirewallPromptRouter::SetFirewallContext(bool on)
{
    if (!m_outerFirewall)
        return;
    m_outerFirewall->SetFirewallConfig(on ? m_firewall.Get() : nullptr);
    m_outerFirewall->SetFirewallUI(on ? static_cast<SSH2::IAuthenticatorUI*>(m_own.Get()) : nullptr);
}

SSH2::IAuthenticatorUI* FirewallPromptRouter::LoginPrompts()
{
    return m_outerFirewall ? m_outer.Get() : static_cast<SSH2::IAuthenticatorUI*>(m_own.Get());
}

SSH2::IAuthenticatorUI* FirewallPromptRouter::SharedPrompts()
{
    return m_outer ? m_outer.Get() : static_cast<SSH2::IAuthenticatorUI*>(m_own.Get());
}

// The methods are those of the firewall session's configuration, even when the target's prompts
// ask the questions.
void FirewallPromptRouter::GetMethodList(IString* methods) { m_own->GetMethodList(methods); }

void FirewallPromptRouter::RequestUserName(IReportMessageParams* status, SSH2::IAuthenticator* authenticator)
{
    LoginPrompts()->RequestUserName(status, authenticator);
}

bool FirewallPromptRouter::CreateMethodUI(const char* method, IUnknown** prompt)
{
    return LoginPrompts()->CreateMethodUI(method, prompt);
}

void FirewallPromptRouter::ShowBanner(const char* message, const char* language)
{
    SharedPrompts()->ShowBanner(message, language);
}

// The firewall's login is not the target's: nothing of it is written back.
void FirewallPromptRouter::OnAuthenticated() { m_own->OnAuthenticated(); }

void FirewallPromptRouter::AbortPrompts()
{
    if (!m_outerFirewall) {
        m_own->AbortPrompts();
        return;
    }
    // The abort has to reach the target's prompts while they act for the firewall's login;
    // afterwards the context is cleared, even if it was set before the call.
    SetFirewallContext(true);
    m_outer->AbortPrompts();
    SetFirewallContext(false);
}

bool FirewallPromptRouter::CheckSsh1HostKey(const unsigned char* modulus, uint32_t length, const char* host,
                                            int* found)
{
    return SharedPrompts()->CheckSsh1HostKey(modulus, length, host, found);
}

SSH2::IHostKeyUI* FirewallPromptRouter::GetHostKeyUI()
{
    // Target prompts that offer no IHostKeyVerifier fall through to the firewall session's own
    // host key questions.
    if (m_outer) {
        if (auto* verifier = QueryHeldInterface<SSH2::IHostKeyVerifier>(m_outer.Get(), SSH2::IID_IHostKeyVerifier))
            return verifier->GetHostKeyUI();
    }
    return m_own->GetHostKeyUI();
}

SSH2::IAuthenticatorUI* FirewallPromptRouter::GetAuthenticatorUI()
{
    // The caller owns this reference and must release it.
    AddRef();
    return this;
}
