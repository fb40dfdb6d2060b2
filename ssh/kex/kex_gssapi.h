// GSSAPI-authenticated Diffie-Hellman key exchange (RFC 4462 section 2):
// "gss-group1-sha1-" over the fixed group of RFC 2409 and "gss-gex-sha1-"
// over a negotiated group, each followed by the mechanism's suffix. The
// security context authenticates the server and a MIC over the exchange
// hash takes the place of the host-key signature, so these methods allow
// the "null" host-key algorithm.
#pragma once

#include <cstdint>

#include "foundation/runtime/resolver.h"
#include "foundation/text/string_array.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"
#include "ssh/kex/kex_framework.h"

class IUserContext;
struct GssapiFunctionTable;

namespace SSH2 {

struct GssapiMechanism {
    VString oid;          // dotted text
    VString methodName;   // on the wire
    VString displayName;
    bool known = false;   // the display name came from the table
    bool groupExchange = false;
};

const char kGssapiKerberosOid[] = "1.2.840.113554.1.2.2";
const char kGssapiSpnegoOid[] = "1.3.6.1.5.5.2";

// Prefix, then base64 of the MD5 digest of the OID's DER encoding.
VString GssapiKexMethodName(const char* oid, bool groupExchange);
VString GssapiMechanismDisplayName(const char* oid, bool groupExchange, bool* known);
// Two entries per OID in the given order (fixed group, then group
// exchange); SPNEGO and repeated OIDs are left out.
void AppendGssapiMechanisms(const VStringArray& oids, VArray<GssapiMechanism>& list);
// The mechanisms the provider library supports; empty without it.
void BuildGssapiMechanismList(VArray<GssapiMechanism>& list);

// At library start-up: one key-exchange method per mechanism entry, also
// added to the algorithm table. At shutdown: gives up the provider.
void RegisterGssapiKexMethods();
void ReleaseGssapiKex();

IKexMethod* CreateGssapiKexMethod(IKexTransport* transport, const char* name);

class GssapiDiffieHellmanGroup1 : public DiffieHellmanGroup1, public IHostnameResolverSink {
public:
    explicit GssapiDiffieHellmanGroup1(const GssapiMechanism& mechanism);
    ~GssapiDiffieHellmanGroup1() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;
    int32_t AddRef() override;
    int32_t Release() override;

    bool SetConfiguration(ITransportConfig* config) override;
    int CheckAvailability() override;
    bool AllowsNullHostKey() override { return true; }
    void Start() override;
    bool HandleMessage(SSHPacket* packet) override;
    // The security context with a reference for the caller, or null.
    void* GetUserContext() override;

    void OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result) override;

    const VString& GetSpn() const { return m_spn; }
    const VString& GetMethodName() const { return m_mechanism.methodName; }

    // Message numbers (RFC 4462).
    enum : unsigned char {
        kInit = 30,
        kContinue = 31,
        kComplete = 32,
        kHostKey = 33,
        kError = 34,
        kGroupRequest = 40,
        kGroup = 41,
    };

private:
    // 0, the pending code 0xE10C000A, or an error code.
    uint32_t ResolveFqdn();
    bool PrepareContext(VReportMessageParams* error);
    void GssLog(int level, const char* format, ...);
    int CheckLevel() const { return m_checking ? 1 : 5; }
    void FailWithContext(VReportMessageParams& fallback);

    void SendGroupRequest();
    void SendInitWithToken();
    void SendToken(const uint8_t* token, uint32_t length);
    void ProcessToken(SSHPacket* packet, bool withE);
    void SendComplete(const uint8_t* token, uint32_t length);
    bool CheckEstablished();

    void HandleGssInit(SSHPacket* packet);
    void HandleContinue(SSHPacket* packet);
    void HandleComplete(SSHPacket* packet);
    void HandleHostKey(SSHPacket* packet);
    void HandleGroupRequest(SSHPacket* packet);
    void HandleGroup(SSHPacket* packet);
    void ContinueAfterFqdn();

    // Keeps the provider loaded from the check to the end of the exchange,
    // so that its calls share one load.
    GssapiFunctionTable* m_provider;
    GssapiMechanism m_mechanism;
    VUnknownPointer<IDiffieHellmanGroupExchange> m_sizes;
    VString m_spn;
    VUnknownPointer<IUserContext> m_context;
    VUnknownPointer<SSHPacket> m_hostKeyPacket;
    bool m_hostKeySent;
    VUnknownPointer<SSHPacket> m_parkedInit;
    bool m_groupSent;
    bool m_checking;
    bool m_resolving;      // inside ResolveFqdn's own call
    bool m_resolvedEarly;  // the answer came during that call
    uint32_t m_resolveStatus;
    const uint8_t* m_token;
    uint32_t m_tokenLength;
};

}  // namespace SSH2
