#include "ssh/auth/gssapi_auth.h"

#include <cstdarg>
#include <cstring>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "foundation/text/oid_text.h"
#include "foundation/text/tokenize.h"
#include "net/gssapi_context.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

namespace {

enum : unsigned char {
    SSH_MSG_USERAUTH_REQUEST = 50,
    SSH_MSG_USERAUTH_GSSAPI_RESPONSE = 60,
    SSH_MSG_USERAUTH_GSSAPI_TOKEN = 61,
    SSH_MSG_USERAUTH_GSSAPI_EXCHANGE_COMPLETE = 63,
    SSH_MSG_USERAUTH_GSSAPI_ERROR = 64,
    SSH_MSG_USERAUTH_GSSAPI_ERRTOK = 65,
    SSH_MSG_USERAUTH_GSSAPI_MIC = 66,
};

const uint32_t kExchangeFailed = 0xE110006C;
const uint32_t kUnknownMechanism = 0xE110008F;
const uint32_t kOnlyDeprecatedGssapi = 0xE11000A8;
const uint32_t kAllMechanismsFailed = 0xE11000A9;
const char kSpnego[] = "1.3.6.1.5.5.2";

// Delegation setting to request flags: none, limited, full.
const uint32_t kDelegationFlags[3] = {0, 0x1001, 0x1};

void Replace(VString& text, const char* macro, const VString& value)
{
    for (;;) {
        const char* at = strstr(text.GetString(), macro);
        if (!at)
            return;
        int offset = (int)(at - text.GetString());
        VString head(text.GetString(), offset, kStringNormal);
        text = head + value + VString(at + strlen(macro));
    }
}

IUserContext* (*g_makeContext)(const char*) = nullptr;

}  // namespace

void SetGssapiContextMaker(IUserContext* (*maker)(const char* library)) { g_makeContext = maker; }

IUserContext* CreateGssapiContext(const char* library)
{
    if (g_makeContext)
        return g_makeContext(library);
    if (!library || strcmp(library, "gssapi") != 0)
        return nullptr;
    return new VGssapiUserContext(false);
}

AuthenticatorGssapi::AuthenticatorGssapi(IPacketPump* pump, IGssapiUI* ui, AuthenticationService* service,
                                         const char* library)
    : m_ui(AddRefPointer(ui)), m_library(library ? library : "")
{
    Init(pump, service);
    ISynchObject* lock = nullptr;
    pump->GetLock(&lock);
    m_lock = lock;
}

AuthenticatorGssapi::~AuthenticatorGssapi() { ClearMechanisms(); }

uint32_t AuthenticatorGssapi::QueryInterface(const IID& iid, void** out)
{
    void* p = iid == IID_IHostnameResolverSink ? static_cast<IHostnameResolverSink*>(this) : nullptr;
    return AnswerQueryInterface(static_cast<IHostnameResolverSink*>(this), p, out);
}

void AuthenticatorGssapi::ClearMechanisms()
{
    for (MechEntry& entry : m_mechanisms)
        if (entry.context && entry.token)
            entry.context->FreeToken(entry.tokenLength, entry.token);
    m_mechanisms.clear();
}

void AuthenticatorGssapi::Fail(const VReportMessageParams& status)
{
    VReportMessageParams copy(status);
    m_ui->ReportFailure(&copy, this);
}

void AuthenticatorGssapi::Begin(const char*)
{
    VArray<VString> offered;
    SplitString(GetServerMethods().GetString(), offered, ',');
    bool withMic = false;
    for (const VString& method : offered)
        withMic = withMic || method == "gssapi-with-mic";
    m_method = withMic ? "gssapi-with-mic" : "gssapi";
    if (!withMic && !m_ui->AllowDeprecatedGssapi()) {
        Fail(VReportMessageParams(kOnlyDeprecatedGssapi));
        return;
    }
    VStringI pattern;
    if (!m_ui->GetSpnTemplate(&pattern)) {
        if (m_service)
            m_service->Cancel();
        return;
    }
    VString spn(pattern.GetString());
    VString host;
    uint16_t port = 0;
    if (ITransportConfig* config = m_pump->GetConfig())
        config->GetHostAndPort(&host, &port);
    Replace(spn, "$(HOST)", host);
    char portText[8];
    snprintf(portText, sizeof portText, "%u", (unsigned)port);
    Replace(spn, "$(PORT)", VString(portText));
    if (strstr(spn.GetString(), "$(FQDN)")) {
        ITransport* transport = QueryHeldInterface<ITransport>(m_pump, IID_ITransport);
        const char* name = transport ? transport->GetRemoteFQDN(static_cast<IHostnameResolverSink*>(this), 0) : "";
        if (!name)
            return;  // OnResolved begins again
        Replace(spn, "$(FQDN)", VString(name));
    }
    {
        ScopedLock lock(m_lock);
        m_spn = spn;
    }
    LogAt(1, "GSS SPN : %1!hs!", spn.GetString());
    VReportMessageParams error;
    if (!Probe(error)) {
        Fail(error);
        return;
    }
    bool none;
    {
        ScopedLock lock(m_lock);
        none = m_mechanisms.empty();
    }
    if (none) {
        LogAt(1, "GSS : All available mechanisms failed.");
        Fail(VReportMessageParams(kAllMechanismsFailed));
        return;
    }
    VReportMessageParams empty;
    m_ui->RequestUserName(&empty, this);
}

void AuthenticatorGssapi::OnResolved(intptr_t, IReportMessageParams*, const ResolvedHost*) { Begin(m_method.GetString()); }

bool AuthenticatorGssapi::Probe(VReportMessageParams& error)
{
    VUnknownPointer<IUserContext> lister(CreateGssapiContext(m_library.GetString()));
    VStringArray oids;
    if (!lister || !lister->GetMechanisms(&oids)) {
        error = lister ? lister->GetLastError() : VReportMessageParams(kAllMechanismsFailed);
        return false;
    }
    lister.Reset();
    int delegation = m_ui->GetDelegationMode();
    uint32_t flags = kDelegationFlags[delegation >= 0 && delegation <= 2 ? delegation : 2];
    ScopedLock lock(m_lock);
    ClearMechanisms();
    for (const VString& oid : oids) {
        if (oid == kSpnego)
            continue;
        bool seen = false;
        for (const MechEntry& entry : m_mechanisms)
            seen = seen || entry.oid == oid;
        if (seen)
            continue;
        VUnknownPointer<IUserContext> context(CreateGssapiContext(m_library.GetString()));
        context->SetTargetName(m_spn.GetString());
        context->SetRequestFlags(flags);
        context->SetMechanism(oid.GetString());
        if (!context->AcquireCredentials(nullptr, kCredentialInitiate)) {
            LogAt(1, "[%1!hs!/%2!hs!] : No credentials could be acquired.", "GSS", oid.GetString());
            LogAt(1, "[%1!hs!/%2!hs!] : %3!hs!", "GSS", oid.GetString(), context->GetLastError().GetTextNoNewline());
            continue;
        }
        MechEntry entry;
        uint32_t consumed = 0;
        if (!context->InitContext(nullptr, 0, &entry.token, &entry.tokenLength, &consumed)) {
            LogAt(1, "[%1!hs!/%2!hs!] : Authentication could not be started.", "GSS", oid.GetString());
            LogAt(1, "[%1!hs!/%2!hs!] : %3!hs!", "GSS", oid.GetString(), context->GetLastError().GetTextNoNewline());
            continue;
        }
        LogAt(1, "[%1!hs!/%2!hs!] : This mechanism might work.", "GSS", oid.GetString());
        entry.oid = oid;
        entry.library = m_library;
        entry.context = std::move(context);
        m_mechanisms.push_back(std::move(entry));
    }
    return true;
}

void AuthenticatorGssapi::Start(const wchar_t* userName)
{
    IRemoteCapabilities* caps = QueryHeldInterface<IRemoteCapabilities>(m_pump, IID_IRemoteCapabilities);
    SSHPacket* request = new SSHPacket(128, true);
    request->BeginMessage(SSH_MSG_USERAUTH_REQUEST);
    request->PutUtf8String(userName ? userName : L"", caps);
    request->PutCString("ssh-connection");
    request->PutCString(m_method.GetString());
    {
        ScopedLock lock(m_lock);
        if (m_method == "gssapi-with-mic") {
            // RFC 4462, section 3.5: session id, then the request up to the method name.
            SSHBuffer* id = const_cast<SSHBuffer*>(m_pump->GetSessionId());
            m_micData = new SSHPacket(512, true);
            m_micData->PutStringBytes(id ? id->ReadPointer() : nullptr, id ? id->Remaining() : 0);
            m_micData->PutRawBytes(request->GetPointerAt(5), request->GetLength() - 5);
        }
        bool der = !caps || caps->EncodesGssapiOidCorrectly();
        request->PutUInt32((uint32_t)m_mechanisms.size());
        for (const MechEntry& entry : m_mechanisms)
            request->PutString(TextToOid(entry.oid.GetString(), der));
    }
    m_pump->SendPacket(request);
    LogAt(1, "SENT : USERAUTH_REQUEST [%1!hs!]", m_method.GetString());
}

bool AuthenticatorGssapi::HandlePacket(SSHPacket* packet)
{
    unsigned char type = 0;
    packet->GetMessageType(type);
    switch (type) {
    case SSH_MSG_USERAUTH_GSSAPI_RESPONSE: HandleResponse(packet); return true;
    case SSH_MSG_USERAUTH_GSSAPI_TOKEN:
    case SSH_MSG_USERAUTH_GSSAPI_ERRTOK: HandleToken(packet); return true;
    case SSH_MSG_USERAUTH_GSSAPI_ERROR: packet->SkipToEnd(); return true;
    default: return false;
    }
}

void AuthenticatorGssapi::HandleResponse(SSHPacket* packet)
{
    VString raw;
    if (!packet->GetString(raw))
        throw SSHPacketError();
    bool header = raw.GetLength() > 0 && (unsigned char)raw.GetString()[0] == 6;
    VString oid = OidToText(reinterpret_cast<const unsigned char*>(raw.GetString()), (size_t)raw.GetLength(), header);
    const uint8_t* token = nullptr;
    uint32_t tokenLength = 0;
    VUnknownPointer<IUserContext> context;
    {
        ScopedLock lock(m_lock);
        for (MechEntry& entry : m_mechanisms) {
            if (!context && !oid.IsEmpty() && entry.oid == oid) {
                context = entry.context;
                token = entry.token;
                tokenLength = entry.tokenLength;
                entry.token = nullptr;
            }
        }
        ClearMechanisms();
        m_context = context;
        m_chosenOid = oid;
    }
    if (!context) {
        Fail(VReportMessageParams(kUnknownMechanism));
        return;
    }
    LogAt(1, "[%1!hs!/%2!hs!] : Using this mechanism.", "GSS", oid.GetString());
    static const char* const kDelegationLines[3] = {"GSS  : Not requesting any delegation",
                                                    "GSS  : Requesting limited delegation",
                                                    "GSS  : Requesting full delegation"};
    int delegation = m_ui->GetDelegationMode();
    LogAt(1, kDelegationLines[delegation >= 0 && delegation <= 2 ? delegation : 2]);
    SendToken(context, token, tokenLength);
    if (context->IsComplete())
        Complete();
}

void AuthenticatorGssapi::HandleToken(SSHPacket* packet)
{
    SSHPacket input;
    if (!packet->GetStringAsPacket(input))
        throw SSHPacketError();
    VUnknownPointer<IUserContext> context;
    {
        ScopedLock lock(m_lock);
        context = m_context;
    }
    if (!context)
        return;
    const uint8_t* output = nullptr;
    uint32_t outputLength = 0, consumed = 0;
    bool ok = context->InitContext(input.GetPointerAt(0), (uint32_t)input.GetLength(), &output, &outputLength,
                                   &consumed);
    SendToken(context, output, outputLength);
    if (!ok) {
        Fail(context->GetLastError());
        return;
    }
    if (context->IsComplete())
        Complete();
}

void AuthenticatorGssapi::SendToken(IUserContext* context, const uint8_t* token, uint32_t length)
{
    if (!token || length == 0)
        return;
    LogAt(1, "SENT : USERAUTH_GSSAPI_TOKEN [%1!u! bytes]", length);
    SSHPacket* packet = new SSHPacket((int32_t)length + 10, true);
    packet->BeginMessage(SSH_MSG_USERAUTH_GSSAPI_TOKEN);
    packet->PutStringBytes(token, (int32_t)length);
    m_pump->SendPacket(packet);
    context->FreeToken(length, token);
}

void AuthenticatorGssapi::Complete()
{
    VUnknownPointer<IUserContext> context;
    VUnknownPointer<SSHPacket> micData;
    {
        ScopedLock lock(m_lock);
        context = m_context;
        micData = std::move(m_micData);
    }
    LogAt(1, context->IsDelegated() ? "GSS  : The delegation request succeeded."
                                    : "GSS  : The delegation request failed, credentials will not be forwardable.");
    const uint8_t* mic = nullptr;
    uint32_t micLength = 0;
    if (m_method == "gssapi-with-mic" && micData && context->IsIntegrityAvailable() &&
        context->GetMic(micData->GetPointerAt(0), (uint32_t)micData->GetLength(), &mic, &micLength)) {
        micData.Reset();
        SSHPacket* packet = new SSHPacket(128, true);
        packet->BeginMessage(SSH_MSG_USERAUTH_GSSAPI_MIC);
        packet->PutStringBytes(mic, (int32_t)micLength);
        m_pump->SendPacket(packet);
        LogAt(1, "SENT : SSH_MSG_USERAUTH_GSSAPI_MIC");
        context->FreeMic(micLength, mic);
        return;
    }
    SSHPacket* packet = new SSHPacket(16, true);
    packet->BeginMessage(SSH_MSG_USERAUTH_GSSAPI_EXCHANGE_COMPLETE);
    m_pump->SendPacket(packet);
    LogAt(1, "SENT : SSH_MSG_USERAUTH_GSSAPI_EXCHANGE_COMPLETE");
}

void AuthenticatorGssapi::OnFailure() { Fail(VReportMessageParams(kExchangeFailed)); }

void AuthenticatorGssapi::OnSuccess() { m_ui->OnAccepted(); }

void AuthenticatorGssapi::Continue()
{
    if (m_service)
        m_service->Continue();
}

void AuthenticatorGssapi::Cancel()
{
    if (m_service)
        m_service->Cancel();
}

}  // namespace SSH2
