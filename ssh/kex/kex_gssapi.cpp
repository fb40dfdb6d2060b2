/*
 * Runs a Diffie-Hellman key exchange in which a GSSAPI security context vouches for the exchange
 * hash with a MIC, in place of a host-key signature. Each mechanism is registered under two names,
 * for the fixed group and for group exchange. An instance settles its service name, perhaps
 * waiting for a resolver, then prepares a context; the client sends its first token with e, tokens
 * pass until the context is established, and the server's COMPLETE message brings f and the MIC.
 * The service name, context, pending token and resolver flags are shared with resolver callbacks,
 * so m_lock guards them.
 */
#include "ssh/kex/kex_gssapi.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "foundation/text/base64.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/addresses/internet_address.h"
#include "foundation/text/istring.h"
#include "foundation/runtime/scoped_lock.h"
#include "net/gssapi_context.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/auth/gssapi_auth.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/keys/der_codec.h"
#include "ssh/kex/dh_arithmetic.h"
#include "ssh/crypto/hashes.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_settings.h"
#include "ssh/kex/moduli_file.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"
#include "foundation/base/wipe.h"

namespace SSH2 {

namespace {

const char kFixedPrefix[] = "gss-group1-sha1-";
// CreateGssapiKexMethod compares the 13 characters of this prefix to recognise group exchange, so
// that count must change together with the text.
const char kGexPrefix[] = "gss-gex-sha1-";
const char kSourceName[] = "GssapiDiffieHellmanGroup1";
const uint32_t kErrUnexpectedSocket = 0xE1040018u;  // "Unexpected socket error: %1\nFilename: %2 ..."

const uint32_t kErrInvalidToken = 0xE11000A5u;
const uint32_t kErrNoMutualAuth = 0xE11000A6u;
const uint32_t kErrNoIntegrity = 0xE11000A7u;
const uint32_t kErrNotGroupNegotiation = 0xE1100046u;

// Request flags as the context numbers them: 9 asks for delegation and
// sequencing; 4097 is delegation together with the delegation policy.
const uint32_t kBaseRequestFlags = 9;
const uint32_t kLimitedDelegation = 4097;
const uint32_t kFullDelegation = 1;

struct DisplayEntry {
    const char* oid;
    const char* name;
    bool groupExchange;
};

// The key is the OID together with the group-exchange flag. A mechanism without an entry is shown
// by its OID and reported as not known.
const DisplayEntry kDisplayNames[] = {
    {kGssapiKerberosOid, "Kerberos", false},
    {kGssapiKerberosOid, "Kerberos (Group Exchange)", true},
};

bool HasFqdnMacro(const VString& spn)
{
    // The macro doubles as state: while it is still in m_spn the name is unresolved, so
    // ResolveFqdn has work to do and HandleGssInit must park the client's message.
    return spn.Find(VString("$(FQDN)")) >= 0;
}


bool LocalHostName(VString* name, uint32_t* status)
{
    char host[257];
    // gethostname need not terminate a name it cuts short. The zeroed buffer is one byte longer
    // than the size passed, so the text ends in any case.
    memset(host, 0, sizeof host);
    if (gethostname(host, 256) != 0) {
        *status = (uint32_t)errno;
        return false;
    }
    *name = host;
    return true;
}

}  // namespace

// ---- Names and registration

VString GssapiKexMethodName(const char* oid, bool groupExchange)
{
    // The name is the prefix plus the base64 text of the MD5 digest of the DER-encoded OID, as RFC
    // 4462 lays down. Sixteen digest bytes make 24 characters, so a fixed-group name has 16 + 24 =
    // 40. Any failure gives an empty name, which AppendGssapiMechanisms leaves out.
    DerStream der(64, false);
    if (!der.WriteObjectIdText(oid))
        return VString();
    VUnknownPointer<IHasher> md5(CreateHasher("md5", nullptr));
    if (!md5)
        return VString();
    unsigned char digest[16];
    // Stays 0 when Update fails, so the single length test below catches a failure of either
    // hashing step.
    unsigned n = 0;
    if (md5->Update(der.GetData(), der.GetDataLength(), nullptr))
        n = md5->Final(digest, sizeof digest, nullptr);
    VString suffix;
    if (n != sizeof digest || !Base64Encode(suffix, digest, n))
        return VString();
    VString name(groupExchange ? kGexPrefix : kFixedPrefix);
    name += suffix;
    return name;
}

VString GssapiMechanismDisplayName(const char* oid, bool groupExchange, bool* known)
{
    for (const DisplayEntry& entry : kDisplayNames) {
        if (!strcmp(entry.oid, oid) && entry.groupExchange == groupExchange) {
            if (known)
                *known = true;
            return VString(entry.name);
        }
    }
    if (known)
        *known = false;
    VString name(oid);
    if (groupExchange)
        name += " (Group Exchange)";
    return name;
}

void AppendGssapiMechanisms(const VStringArray& oids, VArray<GssapiMechanism>& list)
{
    for (unsigned i = 0; i < oids.GetCount(); ++i) {
        const VString& oid = oids[i];
        // SPNEGO only negotiates other mechanisms, and RFC 4462 rules it out for SSH key exchange.
        if (oid == kGssapiSpnegoOid || oid.IsEmpty())
            continue;
        bool seen = false;
        // Comparing the OID alone is enough, because both forms of a mechanism are added in the
        // same pass, after this check.
        for (unsigned j = 0; j < list.GetCount() && !seen; ++j)
            seen = list[j].oid == oid;
        if (seen)
            continue;
        for (bool groupExchange : {false, true}) {
            GssapiMechanism entry;
            entry.oid = oid;
            entry.groupExchange = groupExchange;
            entry.methodName = GssapiKexMethodName(oid.GetString(), groupExchange);
            entry.displayName = GssapiMechanismDisplayName(oid.GetString(), groupExchange, &entry.known);
            if (!entry.methodName.IsEmpty())
                list.Add(entry);
        }
    }
}

void BuildGssapiMechanismList(VArray<GssapiMechanism>& list)
{
    // The list is rebuilt from nothing. Without a context or a mechanism listing it stays empty,
    // and no GSSAPI method is then registered or created.
    list.RemoveAll();
    VUnknownPointer<IUserContext> context(CreateGssapiContext("gssapi"));
    VStringArray oids;
    if (context && context->GetMechanisms(&oids))
        AppendGssapiMechanisms(oids, list);
}

void RegisterGssapiKexMethods()
{
    VArray<GssapiMechanism> list;
    BuildGssapiMechanismList(list);
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        // All the names share one factory, which receives the name again and looks the mechanism
        // up by it.
        RegisterKexMethod(list[i].methodName.GetString(), CreateGssapiKexMethod);
        AddKexAlgorithm(-1, list[i].methodName.GetString(), list[i].displayName.GetString());
    }
}

void ReleaseGssapiKex()
{
    FreeGssapiLibrary();
}

IKexMethod* CreateGssapiKexMethod(IKexTransport* transport, const char* name)
{
    if (!name)
        return nullptr;
    // One load for the listing and the method's life, not one per call.
    GssapiLibraryHold provider;
    VArray<GssapiMechanism> list;
    BuildGssapiMechanismList(list);
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        if (list[i].methodName == name) {
            GssapiMechanism mechanism = list[i];
            mechanism.groupExchange = strncmp(name, kGexPrefix, 13) == 0;
            // The constructor takes a library reference of its own, so the library stays loaded
            // after the local hold ends with this function.
            GssapiDiffieHellmanGroup1* method = new GssapiDiffieHellmanGroup1(mechanism);
            method->SetTransport(transport);
            return method;
        }
    }
    return nullptr;
}

// ---- The method

GssapiDiffieHellmanGroup1::GssapiDiffieHellmanGroup1(const GssapiMechanism& mechanism)
    : m_provider(AcquireGssapiLibrary()),
      m_mechanism(mechanism),
      m_hostKeySent(false),
      m_groupSent(false),
      m_checking(false),
      m_resolving(false),
      m_resolvedEarly(false),
      m_resolveStatus(0),
      m_token(nullptr),
      m_tokenLength(0)
{
    // Set in the body because the field belongs to the base class. It decides whether the
    // requested sizes and the group enter the exchange hash.
    m_groupExchange = mechanism.groupExchange ? 1 : 0;
}

GssapiDiffieHellmanGroup1::~GssapiDiffieHellmanGroup1()
{
    // A token is still here only if SendInitWithToken never took it. It has to go back to the
    // context that produced it, so this comes before the context itself is released.
    if (m_token && m_context)
        m_context->FreeToken(m_tokenLength, m_token);
    ReleaseGssapiLibrary(m_provider);
}

uint32_t GssapiDiffieHellmanGroup1::QueryInterface(const IID& iid, void** out)
{
    // The base class does not know the resolver callback interface, so it is answered here and all
    // other requests are passed on.
    if (iid == IID_IHostnameResolverSink)
        return AnswerQueryInterface(static_cast<IHostnameResolverSink*>(this), static_cast<IHostnameResolverSink*>(this),
                                    out);
    return DiffieHellmanGroup1::QueryInterface(iid, out);
}

int32_t GssapiDiffieHellmanGroup1::AddRef()
{
    // The class inherits IUnknown along two paths. Forwarding both calls to the base keeps one
    // reference count, whichever interface the caller holds.
    return DiffieHellmanGroup1::AddRef();
}

int32_t GssapiDiffieHellmanGroup1::Release()
{
    return DiffieHellmanGroup1::Release();
}

void GssapiDiffieHellmanGroup1::GssLog(int level, const char* format, ...)
{
    if (!m_debug)
        return;
    va_list args;
    va_start(args, format);
    VString text;
    text.FormatMessageV(format, args);
    va_end(args);
    // The finished text goes in as an insert and not as a format, so a percent sign in a host name
    // or error text is not interpreted a second time.
    m_debug->Print(level, "%1!hs! : %2!hs!", "GSS ", text.GetString());
}

bool GssapiDiffieHellmanGroup1::SetConfiguration(ITransportConfig* config)
{
    DiffieHellmanGroup1::SetConfiguration(config);
    // The name used when the configuration has no GSSAPI settings. With host alpha it becomes
    // host@alpha. $(HOST) and $(PORT) are filled in below, while $(FQDN) is left for ResolveFqdn
    // because it may need a lookup.
    VString spn("host@$(HOST)");
    VUnknownPointer<IGssapiControl> control;
    if (config && config->QueryInterface(IID_IGssapiControl, control.ReceiveVoid()) == S_OK && control) {
        VStringI text;
        bool ok = control->GetSpnTemplate(&text);
        if (!ok)
            return false;
        spn = text;
    }
    VUnknownPointer<IDiffieHellmanGroupExchange> sizes;
    if (config)
        config->QueryInterface(IID_IDiffieHellmanGroupExchange, sizes.ReceiveVoid());

    VString host;
    VString port;
    // A server names itself, by its own host name and the local port of the connection. A client
    // names the host and port it was configured to reach.
    if (IsServerSide()) {
        uint32_t status = 0;
        if (!LocalHostName(&host, &status))
            return false;
        ITransport* transport = QueryHeldInterface<ITransport>(m_transport, IID_ITransport);
        VUnknownPointer<IInternetAddress> local;
        if (transport && transport->GetLocalAddress(local.Receive()) == 0 && local)
            port.FormatMessage("%1!u!", (unsigned)local->GetPort());
    } else if (config) {
        uint16_t number = 0;
        config->GetHostAndPort(&host, &number);
        port.FormatMessage("%1!u!", (unsigned)number);
    }
    spn.Replace("$(HOST)", host.GetString());
    spn.Replace("$(PORT)", port.GetString());

    // The name is complete before the lock is taken, so a callback does not see it half expanded.
    ScopedLock guard(m_lock);
    m_spn = spn;
    m_sizes = std::move(sizes);
    return true;
}

// Returns 0 when m_spn is ready, kPending when OnResolved will continue later, or an error status.
// An answer may arrive while the lookup is still being started; m_resolving marks that window, and
// OnResolved then leaves its result in m_resolvedEarly and m_resolveStatus so that the caller of
// this function goes on instead.
uint32_t GssapiDiffieHellmanGroup1::ResolveFqdn()
{
    {
        ScopedLock guard(m_lock);
        if (!HasFqdnMacro(m_spn))
            return 0;
        m_resolving = true;
        m_resolvedEarly = false;
        m_resolveStatus = 0;
    }
    const char* display = m_mechanism.displayName.GetString();
    uint32_t result = kPending;
    if (IsServerSide()) {
        VString host;
        uint32_t status = 0;
        if (!LocalHostName(&host, &status)) {
            ScopedLock guard(m_lock);
            m_resolving = false;
            return status;
        }
        GssLog(3, "[%1!hs!] Starting resolve of %2!hs! to discover FQDN", display, host.GetString());
        VUnknownPointer<IHostnameResolver> resolver = AddRefPointer(GetHostnameResolver());
        if (!resolver) {
            ScopedLock guard(m_lock);
            m_resolving = false;
            return kStatusGssapiFailure;
        }
        resolver->ResolveName(this, 0, host.GetString(), 22, 0, 6);
        resolver.Reset();
    } else {
        GssLog(3, "[%1!hs!] Querying for FQDN of remote peer", display);
        ITransport* transport = QueryHeldInterface<ITransport>(m_transport, IID_ITransport);
        // A null answer means the name is not known yet; the result stays kPending and the
        // transport reports through the sink passed here.
        const char* name = transport ? transport->GetRemoteFQDN(static_cast<IHostnameResolverSink*>(this), 0)
                                     : "";
        if (name) {
            ScopedLock guard(m_lock);
            m_spn.Replace("$(FQDN)", name);
            result = 0;
        }
    }
    ScopedLock guard(m_lock);
    m_resolving = false;
    // An answer recorded during the call replaces kPending, because OnResolved has left the next
    // step to our caller.
    if (m_resolvedEarly)
        result = m_resolveStatus;
    return result;
}

void GssapiDiffieHellmanGroup1::OnResolved(intptr_t, IReportMessageParams* status, const ResolvedHost* result)
{
    // The calls below may end the exchange and drop other references, so the object holds one on
    // itself until each return.
    AddRef();
    const char* display = m_mechanism.displayName.GetString();
    bool server = IsServerSide();
    // Only a server depends on the result passed in. A client asks the transport for the name
    // further down, so its status is not examined.
    bool failed = server && (!status || status->GetCode() != 0 || !result || result->name.IsEmpty());
    bool early;
    {
        ScopedLock guard(m_lock);
        early = m_resolving;
    }
    if (failed) {
        VReportMessageParams error = MakeReportMessage(kStatusGssapiFailure);
        if (status && status->GetCode())
            error.CopyFrom(status);
        if (early) {
            ScopedLock guard(m_lock);
            m_resolvedEarly = true;
            // Must not be 0, since ResolveFqdn hands this value on and its callers read 0 as
            // success.
            m_resolveStatus = error.GetCode() ? error.GetCode() : kStatusGssapiFailure;
            guard.Unlock();
            Release();
            return;
        }
        if (m_checking)
            GssLog(1, "[%1!hs!] Disabling gss mechanism", display);
        GssLog(1, "[%1!hs!] Failed to get FQDN, could not determine SPN.", display);
        GssLog(1, "[%1!hs!] %2!hs!", display, error.GetTextNoNewline());
        // An availability check has a caller waiting for a verdict on this method, so a failure
        // only rules the method out. Once the exchange has started, the same failure ends the
        // connection.
        if (m_checking)
            m_transport->KexFilterComplete(m_mechanism.methodName.GetString(), false);
        else
            FailWith(kDisconnectByApplication, error);
        Release();
        return;
    }
    {
        ScopedLock guard(m_lock);
        if (server) {
            m_spn.Replace("$(FQDN)", result->name.GetString());
        } else {
            // The lock is let go around the call into the transport and taken again before m_spn
            // is touched. The null sink asks for no further callback.
            guard.Unlock();
            ITransport* transport = QueryHeldInterface<ITransport>(m_transport, IID_ITransport);
            const char* name = transport ? transport->GetRemoteFQDN(nullptr, 0) : nullptr;
            VString fqdn(name ? name : "");
            guard.Lock();
            m_spn.Replace("$(FQDN)", fqdn.GetString());
        }
        // ResolveFqdn is still on its way out and its caller will take the next step. Going on
        // here as well would take that step twice.
        if (early) {
            m_resolvedEarly = true;
            m_resolveStatus = 0;
            guard.Unlock();
            Release();
            return;
        }
    }
    if (m_checking) {
        // This second pass does not wait again: the macro is gone from m_spn, so ResolveFqdn
        // returns 0 and the context is prepared at once.
        int availability = CheckAvailability();
        m_transport->KexFilterComplete(m_mechanism.methodName.GetString(), availability == kAvailable);
    } else {
        ContinueAfterFqdn();
    }
    Release();
}

void GssapiDiffieHellmanGroup1::ContinueAfterFqdn()
{
    if (IsServerSide()) {
        VUnknownPointer<SSHPacket> parked;
        {
            ScopedLock guard(m_lock);
            // Moved out under the lock, so the parked message is handled once even if this
            // function is entered again.
            parked = std::move(m_parkedInit);
        }
        if (parked) {
            // The parked message is handled from a resolver callback and not from the normal
            // delivery of packets, so a malformed packet has to be caught and reported here.
            try {
                HandleGssInit(parked);
            } catch (const SSHPacketError&) {
                if (m_pump)
                    m_pump->ProtocolError(parked);
            }
        }
    } else if (m_groupExchange) {
        SendGroupRequest();
    } else {
        SendInitWithToken();
    }
}

int GssapiDiffieHellmanGroup1::CheckAvailability()
{
    // Tells OnResolved to answer through KexFilterComplete if the lookup finishes later.
    m_checking = true;
    uint32_t status = ResolveFqdn();
    if (status == kPending)
        return kPending;
    VReportMessageParams error;
    // Availability is tested by doing the real work: credentials are acquired and, on a client,
    // the first token is produced. The context is kept, so a later PrepareContext on this object
    // returns at once.
    if (status != 0 || !PrepareContext(&error)) {
        GssLog(1, "[%1!hs!] Disabling gss mechanism", m_mechanism.displayName.GetString());
        return kUnavailable;
    }
    return kAvailable;
}

bool GssapiDiffieHellmanGroup1::PrepareContext(VReportMessageParams* error)
{
    VString method("auto-detect");
    int delegation = 0;
    VUnknownPointer<IGssapiControl> control;
    if (m_config && m_config->QueryInterface(IID_IGssapiControl, control.ReceiveVoid()) == S_OK && control) {
        control->GetMethod(&method);
        delegation = control->GetDelegationMode();
    }
    {
        ScopedLock guard(m_lock);
        // Repeated calls are harmless: the first context that succeeds is kept, together with its
        // token.
        if (m_context)
            return true;
    }
    const char* display = m_mechanism.displayName.GetString();
    const char* oid = m_mechanism.oid.GetString();
    bool server = IsServerSide();
    *error = MakeReportMessage(kStatusGssapiFailure);
    // At most two rounds. "auto-detect" first requires the mechanism to be reported as available,
    // and when its attempt fails the loop tries once more as "gssapi", which skips that test.
    // After a "gssapi" failure the name becomes empty and the loop ends with the last error. Any
    // other method name is refused at once.
    while (!method.IsEmpty()) {
        if (method != "gssapi") {
            if (method != "auto-detect" || !IsGssapiMechanismAvailable(oid))
                return false;
        }
        VUnknownPointer<IUserContext> context(server ? new VGssapiUserContext(true) : CreateGssapiContext("gssapi"));
        if (!context)
            return false;
        context->SetMechanism(oid);
        context->SetRequestFlags(kBaseRequestFlags);
        if (delegation == 1) {
            GssLog(1, "Requesting limited delegation");
            context->SetRequestFlags(kLimitedDelegation);
        } else if (delegation == 2) {
            GssLog(1, "Requesting full delegation");
            context->SetRequestFlags(kFullDelegation);
        } else {
            GssLog(1, "Not requesting any delegation");
            // The base flags include delegation, 9 being 8 + 1, so that bit has to be cleared when
            // no delegation is wanted.
            context->ClearRequestFlags(kLimitedDelegation);
        }
        VString spn;
        {
            ScopedLock guard(m_lock);
            spn = m_spn;
        }
        bool ok;
        if (server) {
            // A server acquires credentials for its own service name. A client uses the name as
            // its target and passes no name for its own credentials.
            ok = context->AcquireCredentials(spn.GetString(), kCredentialAccept);
        } else {
            ok = context->SetTargetName(spn.GetString()) && context->AcquireCredentials(nullptr, kCredentialInitiate);
            if (ok)
                GssLog(CheckLevel(), "[%1!hs!] SPN : %2!hs!", display, spn.GetString());
        }
        if (!ok) {
            GssLog(CheckLevel(), "[%1!hs!] AcquireCredentials() failed.", display);
            GssLog(CheckLevel(), "[%1!hs!] %2!hs!", display, context->GetLastError().GetTextNoNewline());
        } else if (!server) {
            const uint8_t* token = nullptr;
            uint32_t length = 0, consumed = 0;
            // A client's first call has no input and yields the opening token. It is kept in
            // m_token until SendInitWithToken sends it, since this may be only an availability
            // check.
            ok = context->InitContext(nullptr, 0, &token, &length, &consumed);
            if (ok) {
                ScopedLock guard(m_lock);
                m_token = token;
                m_tokenLength = length;
            } else {
                GssLog(1, "[%1!hs!] InitializeSecurityContext() failed.", display);
                GssLog(1, "[%1!hs!] %2!hs!", display, context->GetLastError().GetTextNoNewline());
                GssLog(1, "[%1!hs!] Disabling gss mechanism", display);
            }
        }
        if (ok) {
            // The context is published only after every step has succeeded, so a non-null
            // m_context means it is ready for tokens.
            ScopedLock guard(m_lock);
            m_context = std::move(context);
            return true;
        }
        *error = context->GetLastError();
        method = method == "auto-detect" ? VString("gssapi") : VString();
    }
    return false;
}

void* GssapiDiffieHellmanGroup1::GetUserContext()
{
    ScopedLock guard(m_lock);
    if (!m_context)
        return nullptr;
    // The caller gets a reference of its own and must release it. The result is null until
    // PrepareContext has succeeded.
    m_context->AddRef();
    return static_cast<IUserContext*>(m_context.Get());
}

void GssapiDiffieHellmanGroup1::Start()
{
    // With group exchange the group arrives in a later message, so only the fixed form can set it
    // now. It must be in place before the init message is built or read.
    if (!m_groupExchange) {
        ScopedLock guard(m_lock);
        DiffieHellmanGroup1::SetGroup();
    }
    uint32_t status = ResolveFqdn();
    // Nothing is lost by returning: OnResolved goes on through ContinueAfterFqdn, which sends the
    // same first message as the end of this function.
    if (status == kPending)
        return;
    if (status != 0) {
        VReportMessageParams error = MakeReportMessage(kErrUnexpectedSocket);
        error.AddTextArgument(MakeReportMessage(status).GetTextNoNewline());
        error.AddArgument(kSourceName);
        error.AddFormattedArgument("%1!d!", __LINE__);
        FailWith(kDisconnectByApplication, error);
        return;
    }
    // The client speaks first, so a server now waits for its group request or init message.
    if (IsServerSide())
        return;
    if (m_groupExchange)
        SendGroupRequest();
    else
        SendInitWithToken();
}

void GssapiDiffieHellmanGroup1::FailWithContext(VReportMessageParams& fallback)
{
    VReportMessageParams error = fallback;
    {
        ScopedLock guard(m_lock);
        // The context's own error says more than the fallback, but it is used only if it carries a
        // code. It is copied under the lock and reported after the lock is released.
        if (m_context && m_context->GetLastError().GetCode())
            error = m_context->GetLastError();
    }
    FailWith(kDisconnectByApplication, error);
}

void GssapiDiffieHellmanGroup1::SendGroupRequest()
{
    if (!m_sizes) {
        Fail(kDisconnectByApplication, kErrMissingInterface, "IID_IDiffieHellmanGroupExchange");
        return;
    }
    uint32_t minBits = 0, preferred = 0;
    m_sizes->GetSizes(&minBits, &preferred);
    SSHPacket* packet = new SSHPacket(64, false);
    {
        ScopedLock guard(m_lock);
        // There is no one-value form here, so all three sizes are sent and remembered. They are
        // needed for the hash, and m_min is the smallest prime HandleGroup will accept.
        packet->BeginMessage(kGroupRequest);
        packet->PutUInt32(minBits);
        packet->PutUInt32(preferred);
        packet->PutUInt32(kGexMaxBits);
        m_min = minBits;
        m_preferred = preferred;
        m_max = kGexMaxBits;
    }
    m_transport->SendKexPacket(packet);
}

void GssapiDiffieHellmanGroup1::SendInitWithToken()
{
    VReportMessageParams error;
    // Usually the context exists already from the availability check. Otherwise it is made now,
    // along with the first token.
    if (!PrepareContext(&error)) {
        FailWith(kDisconnectByApplication, error);
        return;
    }
    const uint8_t* token;
    uint32_t tokenLength;
    VString spn;
    {
        ScopedLock guard(m_lock);
        token = m_token;
        tokenLength = m_tokenLength;
        // Taking the token out of the members makes this function its only owner, so the
        // destructor does not free it a second time.
        m_token = nullptr;
        m_tokenLength = 0;
        spn = m_spn;
    }
    if (!token || !tokenLength)
        return;
    GssLog(1, "SPN : %1!hs!", spn.GetString());
    if (m_debug)
        m_debug->Print(1, "SEND : KEXGSS_INIT [%1!u! bytes]", tokenLength);
    VUnknownPointer<SSHPacket> packet(new SSHPacket((int32_t)(m_pLength + tokenLength + 64), false));
    packet->BeginMessage(kInit);
    // The token goes before e because ProcessToken on the server reads them in that order.
    packet->PutStringBytes(token, (int32_t)tokenLength);
    bool ok;
    {
        ScopedLock guard(m_lock);
        // The packet has its own copy by now. Freeing here, before e is generated, covers the
        // failure path below too.
        m_context->FreeToken(tokenLength, token);
        ok = PutClientValue(packet, &error);
    }
    if (!ok) {
        packet.Reset();
        FailWith(kDisconnectByApplication, error);
        return;
    }
    // Detach hands the packet over to the transport. Until then the smart pointer releases it on
    // failure.
    m_transport->SendKexPacket(packet.Detach());
}

void GssapiDiffieHellmanGroup1::SendToken(const uint8_t* token, uint32_t length)
{
    // An empty token means the mechanism has nothing to tell the peer, so no message is sent. The
    // bytes are copied into the packet and the token stays the caller's to free.
    if (!length)
        return;
    SSHPacket* packet = new SSHPacket((int32_t)length + 64, false);
    packet->BeginMessage(kContinue);
    packet->PutStringBytes(token, (int32_t)length);
    m_transport->SendKexPacket(packet);
    if (m_debug)
        m_debug->Print(1, "SENT : KEXGSS_CONTINUE [%1!u! bytes]", length);
}

bool GssapiDiffieHellmanGroup1::HandleMessage(SSHPacket* packet)
{
    unsigned char type = 0;
    if (!packet->GetMessageType(type))
        return false;
    switch (type) {
    case kInit:
        HandleGssInit(packet);
        return true;
    case kContinue:
        HandleContinue(packet);
        return true;
    case kComplete:
        HandleComplete(packet);
        return true;
    case kHostKey:
        HandleHostKey(packet);
        return true;
    case kError:
        Log("RECV : KEXGSS_ERROR");
        // The peer's error text is consumed without being interpreted, and the exchange is not
        // ended here.
        packet->SkipToEnd();
        return true;
    case kGroupRequest:
        HandleGroupRequest(packet);
        return true;
    case kGroup:
        HandleGroup(packet);
        return true;
    default:
        // Unlike the plain group exchange, this does not fall back to the base class. A plain init
        // or reply message therefore cannot finish the exchange without the MIC.
        return false;
    }
}

void GssapiDiffieHellmanGroup1::HandleHostKey(SSHPacket* packet)
{
    Log("RECV : KEXGSS_HOSTKEY");
    if (IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXGSS_HOSTKEY");
        return;
    }
    SSHPacket blob;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        if (!packet->GetStringAsPacket(blob)) {
            FailMalformed(packet);
            return;
        }
    }
    // The key is needed for the exchange hash when COMPLETE arrives, long after this message is
    // gone, so its bytes are copied. It is not checked by itself: it becomes part of the hash, and
    // the MIC covers that.
    VUnknownPointer<SSHPacket> copy(new SSHPacket(blob.GetSpan().length + 1, false));
    copy->PutRawBytes(blob.GetSpan().data, blob.GetSpan().length);
    ScopedLock guard(m_lock);
    m_hostKeyPacket = std::move(copy);
}

void GssapiDiffieHellmanGroup1::HandleContinue(SSHPacket* packet)
{
    Log("RECV : KEXGSS_CONTINUE");
    bool started;
    {
        ScopedLock guard(m_lock);
        started = m_context && m_context->HasContext();
    }
    // On a server the init message must come first, because it brings e. A CONTINUE that opened
    // the context would lead to a completed exchange with no client value.
    if (IsServerSide() && !started) {
        Fail(kDisconnectByApplication, kErrInvalidToken);
        return;
    }
    ProcessToken(packet, false);
}

// Feeds one peer token to the context and sends what comes out. Only the init message also carries
// e, hence the flag. Failures are reported with the lock released, as elsewhere in this class.
void GssapiDiffieHellmanGroup1::ProcessToken(SSHPacket* packet, bool withE)
{
    {
        ScopedLock guard(m_lock);
        if (!m_context || m_context->IsComplete()) {
            guard.Unlock();
            Fail(kDisconnectByApplication, kErrInvalidToken);
            return;
        }
    }
    SSHPacket input;
    std::unique_ptr<unsigned char[]> e;
    uint32_t eLength = 0;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        bool ok = packet->GetStringAsPacket(input);
        if (ok && withE) {
            // The prime's length limits e, so the group has to be known before an init message can
            // be read.
            e.reset(new unsigned char[m_pLength + 1]);
            ok = packet->GetStringInto(e.get(), eLength, m_pLength);
        }
        if (!ok) {
            FailMalformed(packet);
            return;
        }
    }
    if (withE) {
        ScopedLock guard(m_lock);
        // Kept in the object because the context may need several CONTINUE rounds before
        // SendComplete can use it.
        m_e = std::move(e);
        m_eLength = eLength;
    }
    const uint8_t* output = nullptr;
    uint32_t outputLength = 0, consumed = 0;
    bool server = IsServerSide();
    bool ok, established;
    VReportMessageParams error;
    {
        ScopedLock guard(m_lock);
        const uint8_t* data = input.GetSpan().data;
        uint32_t length = (uint32_t)input.GetSpan().length;
        ok = server ? m_context->AcceptContext(data, length, &output, &outputLength, &consumed)
                    : m_context->InitContext(data, length, &output, &outputLength, &consumed);
        established = m_context->IsComplete();
        error = m_context->GetLastError();
    }
    // When the server's context is complete, its last token travels inside COMPLETE. A client, or
    // a server that needs more rounds, answers with CONTINUE.
    if (ok && server && established) {
        SendComplete(output, outputLength);
    } else {
        // Sent even when the context call failed, because a mechanism may produce an error token
        // for the peer. The disconnect follows it.
        SendToken(output, outputLength);
        if (!ok)
            FailWith(kDisconnectByApplication, error);
    }
    // Both branches above have copied the token into a packet by now, so it can go back to the
    // context.
    if (output) {
        ScopedLock guard(m_lock);
        m_context->FreeToken(outputLength, output);
    }
}

bool GssapiDiffieHellmanGroup1::CheckEstablished()
{
    uint32_t code = 0;
    {
        ScopedLock guard(m_lock);
        // The first condition that fails chooses the error. Mutual authentication is what proves
        // the server to the client, and without integrity protection there could be no MIC over
        // the exchange hash.
        if (!m_context || !m_context->IsComplete())
            code = kErrInvalidToken;
        else if (!m_context->IsMutualAuthenticated())
            code = kErrNoMutualAuth;
        else if (!m_context->IsIntegrityAvailable())
            code = kErrNoIntegrity;
    }
    if (code) {
        Fail(kDisconnectByApplication, code);
        return false;
    }
    return true;
}

void GssapiDiffieHellmanGroup1::HandleGssInit(SSHPacket* packet)
{
    Log("RECV : KEXGSS_INIT");
    if (!IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXGSS_INIT");
        return;
    }
    {
        ScopedLock guard(m_lock);
        // In group exchange e can be read only against the group the server has sent, so an init
        // message ahead of it is a protocol error.
        if (m_groupExchange && !m_groupSent) {
            guard.Unlock();
            Fail(kDisconnectProtocolError, kErrNotGroupNegotiation, "SSH_MSG_KEXGSS_INIT");
            return;
        }
        if (HasFqdnMacro(m_spn)) {
            // The server's own name is still being resolved and credentials depend on it. The
            // message is held by reference and ContinueAfterFqdn passes it back to this function.
            m_parkedInit = AddRefPointer(packet);
            return;
        }
    }
    VReportMessageParams error;
    if (!PrepareContext(&error)) {
        FailWith(kDisconnectByApplication, error);
        return;
    }
    PrivateKey* key = FindHostKey();
    // A host key is optional, since the context authenticates the server. Without one no HOSTKEY
    // message is sent and the hash takes an empty key.
    if (key && key->GetPublicKeyPart()) {
        Log("SEND : KEXGSS_HOSTKEY");
        SSHPacket* blob = key->GetPublicKeyPart()->GetBlob();
        SSHPacket* hostKey = new SSHPacket(blob->GetSpan().length + 64, false);
        hostKey->BeginMessage(kHostKey);
        hostKey->PutPacketAsString(*blob);
        {
            ScopedLock guard(m_lock);
            // The same bytes that go to the client are kept for the hash. m_hostKeySent tells
            // SendComplete to include them, so both ends hash the same key.
            m_hostKeyPacket = new SSHPacket(blob->GetSpan().length + 1, false);
            m_hostKeyPacket->PutRawBytes(blob->GetSpan().data, blob->GetSpan().length);
            m_hostKeySent = true;
        }
        // Goes out before any token reply, so the client has the key by the time COMPLETE makes it
        // compute the hash.
        m_transport->SendKexPacket(hostKey);
    }
    ProcessToken(packet, true);
}

void GssapiDiffieHellmanGroup1::SendComplete(const uint8_t* token, uint32_t length)
{
    if (!CheckEstablished())
        return;
    bool delegated;
    {
        ScopedLock guard(m_lock);
        delegated = m_context->IsDelegated();
    }
    GssLog(1, delegated ? "The delegation request succeeded."
                        : "The delegation request failed, credentials will not be forwardable.");
    VUnknownPointer<SSHPacket> reply(new SSHPacket((int32_t)(m_pLength + length + 256), false));
    reply->BeginMessage(kComplete);
    VReportMessageParams error;
    bool ok;
    const uint8_t* mic = nullptr;
    uint32_t micLength = 0;
    {
        ScopedLock guard(m_lock);
        // Appends f to the reply and computes the exchange hash, so it must come before GetMic,
        // which covers that hash. The message then reads f, MIC, flag and, if the flag is true,
        // the token.
        ok = AgreeWithClientValue(m_hostKeySent ? m_hostKeyPacket.Get() : nullptr, m_e.get(), m_eLength, reply, &error);
        if (ok) {
            ok = m_context->GetMic(m_exchangeHash->GetPointerAt(0), (uint32_t)m_exchangeHash->GetLength(), &mic,
                                   &micLength);
            if (!ok)
                error = m_context->GetLastError();
        }
        if (ok) {
            reply->PutStringBytes(mic, (int32_t)micLength);
            m_context->FreeMic(micLength, mic);
            // The flag tells the client whether a final token follows. A zero length sends false
            // and nothing after it.
            reply->PutBoolean(length != 0);
            if (length)
                reply->PutStringBytes(token, (int32_t)length);
        }
    }
    if (!ok) {
        reply.Reset();
        FailWith(kDisconnectByApplication, error);
        return;
    }
    if (m_debug)
        m_debug->Print(1, "SEND : SSH_MSG_KEXGSS_COMPLETE [%1!u! bytes]", length);
    // The batch keeps COMPLETE and the new-keys message together. COMPLETE must be first, because
    // the client needs it to derive the keys that new-keys switches to.
    m_pump->BeginBatch();
    m_transport->SendKexPacket(reply.Detach());
    m_transport->KexComplete();
    m_transport->SendNewKeys();
    m_pump->EndBatch();
}

void GssapiDiffieHellmanGroup1::HandleComplete(SSHPacket* packet)
{
    Log("RECV : KEXGSS_COMPLETE");
    if (IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXGSS_COMPLETE");
        return;
    }
    bool initSent;
    {
        ScopedLock guard(m_lock);
        initSent = m_dh != nullptr;
        m_firstMessageSent = false;
    }
    // Before our INIT there is nothing to complete.
    if (!initSent) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXGSS_COMPLETE");
        return;
    }
    std::unique_ptr<unsigned char[]> f(new unsigned char[m_pLength + 1]);
    uint32_t fLength = 0;
    SSHPacket mic, token;
    bool hasToken = false;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        // The reads stop at the first failure, and the token is read only when the flag before it
        // is true.
        bool ok = packet->GetStringInto(f.get(), fLength, m_pLength) && packet->GetStringAsPacket(mic) &&
                  packet->GetBoolean(hasToken) && (!hasToken || packet->GetStringAsPacket(token));
        if (!ok) {
            FailMalformed(packet);
            return;
        }
    }
    VReportMessageParams error;
    bool ok;
    {
        ScopedLock guard(m_lock);
        // This yields the shared secret and the exchange hash. Nothing is proved yet; the MIC
        // check further down decides whether they count.
        ok = AgreeWithServerValue(m_hostKeyPacket, f.get(), fLength, &error);
    }
    if (!ok) {
        FailWith(kDisconnectByApplication, error);
        return;
    }
    if (hasToken) {
        const uint8_t* output = nullptr;
        uint32_t outputLength = 0, consumed = 0;
        {
            ScopedLock guard(m_lock);
            // A final token makes sense only for an unfinished context. The opposite case, an
            // unfinished context and no token, is caught by CheckEstablished.
            if (!m_context || m_context->IsComplete()) {
                guard.Unlock();
                Fail(kDisconnectByApplication, kErrInvalidToken);
                return;
            }
            ok = m_context->InitContext(token.GetSpan().data, (uint32_t)token.GetSpan().length, &output,
                                        &outputLength, &consumed);
            error = m_context->GetLastError();
            // Any output is dropped and not sent, since the client has no further message to send
            // in this exchange after COMPLETE.
            if (output)
                m_context->FreeToken(outputLength, output);
        }
        if (!ok) {
            FailWith(kDisconnectByApplication, error);
            return;
        }
    }
    if (!CheckEstablished())
        return;
    {
        ScopedLock guard(m_lock);
        bool delegated = m_context->IsDelegated();
        guard.Unlock();
        GssLog(1, delegated ? "The delegation request succeeded."
                            : "The delegation request failed; credentials will not be forwardable.");
        guard.Lock();
        // The MIC over our own hash shows that the server holds the established context and saw
        // the same exchange. Only after this does the transport learn that the exchange is
        // complete.
        ok = m_context->VerifyMic(m_exchangeHash->GetPointerAt(0), (uint32_t)m_exchangeHash->GetLength(),
                                  mic.GetSpan().data, (uint32_t)mic.GetSpan().length);
        error = m_context->GetLastError();
    }
    if (!ok) {
        FailWith(kDisconnectByApplication, error);
        return;
    }
    m_transport->KexComplete();
    m_transport->SendNewKeys();
}

void GssapiDiffieHellmanGroup1::HandleGroupRequest(SSHPacket* packet)
{
    Log("RECV : KEXGSS_GROUPREQ");
    if (!IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXGSS_GROUPREQ");
        return;
    }
    uint32_t minBits = 0, preferred = 0, maxBits = 0;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        // All three sizes must be present, but zeros are still accepted as open ends by
        // ChooseRequestedGroup.
        if (!packet->GetUInt32(minBits) || !packet->GetUInt32(preferred) || !packet->GetUInt32(maxBits)) {
            FailMalformed(packet);
            return;
        }
    }
    if (!ChooseRequestedGroup(minBits, preferred, maxBits))
        return;
    SSHPacket* group = NewGroupMessage(kGroup);
    {
        ScopedLock guard(m_lock);
        // Set before the group is sent, so that a client's quick init message is not refused by
        // HandleGssInit.
        m_groupSent = true;
    }
    m_transport->SendKexPacket(group);
}

void GssapiDiffieHellmanGroup1::HandleGroup(SSHPacket* packet)
{
    Log("RECV : KEXGSS_GROUP");
    if (IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXGSS_GROUP");
        return;
    }
    if (!AcceptOfferedGroup(packet, m_sizes))
        return;
    // The group is installed at this point, which the init message needs for its size and for
    // computing e.
    SendInitWithToken();
}

}  // namespace SSH2
