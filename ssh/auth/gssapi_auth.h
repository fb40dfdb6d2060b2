// The GSSAPI user-authentication methods (RFC 4462, section 3):
// "gssapi-with-mic", and the older "gssapi" without a MIC where the server
// offers only that and the settings allow it. Every mechanism of the
// provider is probed for credentials before the server is asked; the
// server picks one of those that could start.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/resolver.h"
#include "net/user_context.h"
#include "ssh/auth/authenticator.h"


namespace SSH2 {

namespace Interface {
class AuthenticatorGssapi : public Authenticator, public IHostnameResolverSink, public IAuthenticator {};
}  // namespace Interface

class AuthenticatorGssapi : public VUnknown<Interface::AuthenticatorGssapi> {
public:
    struct MechEntry {
        VString oid;
        VString library;
        VUnknownPointer<IUserContext> context;
        // Owned by the context.
        const uint8_t* token = nullptr;
        uint32_t tokenLength = 0;
    };

    AuthenticatorGssapi(IPacketPump* pump, IGssapiUI* ui, AuthenticationService* service, const char* library);
    ~AuthenticatorGssapi() override;

    // Answers IID_IHostnameResolverSink: the transport calls back through it
    // once the peer's name is known.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    // SSH::Authenticator, Authenticator
    bool HandlePacket(SSHPacket* packet) override;
    void Abort() override {}
    void Begin(const char* method) override;
    void OnFailure() override;
    void OnSuccess() override;

    // IHostnameResolverSink
    void OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result) override;

    // IAuthenticator
    void Start(const wchar_t* userName) override;
    void Continue() override;
    void Cancel() override;

private:
    // False with `error` set when probing could not start.
    bool Probe(VReportMessageParams& error);
    void HandleResponse(SSHPacket* packet);
    void HandleToken(SSHPacket* packet);
    void SendToken(IUserContext* context, const uint8_t* token, uint32_t length);
    void Complete();
    void Fail(const VReportMessageParams& status);
    void ClearMechanisms();

    VUnknownPointer<IGssapiUI> m_ui;
    VString m_method;
    VString m_spn;
    VString m_library;
    VUnknownPointer<IUserContext> m_context;
    std::vector<MechEntry> m_mechanisms;
    VString m_chosenOid;
    VUnknownPointer<SSHPacket> m_micData;
    VUnknownPointer<ISynchObject> m_lock;
};

// A new GSSAPI context for the library name "gssapi"; null for any other.
IUserContext* CreateGssapiContext(const char* library);
// Makes the contexts instead (a new reference, or null); null gives the
// real ones. For a harness that plays the mechanism.
void SetGssapiContextMaker(IUserContext* (*maker)(const char* library));

}  // namespace SSH2
