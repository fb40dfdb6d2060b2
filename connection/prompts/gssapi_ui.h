// The "gssapi" prompt: it asks nobody. It hands the library the session's
// GSSAPI settings and the configured user name, and shows why GSSAPI
// failed before the next method is tried.
#pragma once

#include "connection/config/ssh2_config_interfaces.h"
#include "ssh/auth/authenticator.h"

class GssapiUI : public VUnknown<SSH2::IGssapiUI> {
public:
    explicit GssapiUI(IAuthenticationConfig* config);
    ~GssapiUI() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // 0 none, 1 limited, 2 full (also for an unknown text or no settings).
    int GetDelegationMode() override;
    void GetMethod(VString* method) override;
    bool GetSpnTemplate(IString* spn) override;
    // Starts with the configured name on the user-interface thread.
    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticator* authenticator) override;
    bool AllowDeprecatedGssapi() override;
    void OnAccepted() override {}
    // The failure on the terminal or in a box, then Continue.
    void ReportFailure(IReportMessageParams* status, SSH2::IAuthenticator* authenticator) override;

private:
    // With a reference, or null when the session has no GSSAPI settings.
    VUnknownPointer<IAuthenticationConfigGssapi> Settings();

    VUnknownPointer<IAuthenticationConfig> m_config;
};
