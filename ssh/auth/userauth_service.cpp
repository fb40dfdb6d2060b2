#include "ssh/auth/userauth_service.h"

#include <cstdarg>
#include <cstring>

#include "foundation/runtime/debug_output.h"
#include "foundation/text/istring.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/tokenize.h"
#include "net/user_context.h"
#include "ssh/channels/connection_service.h"
#include "ssh/auth/gssapi_auth.h"
#include "ssh/auth/keyboard_interactive_auth.h"
#include "ssh/auth/password_auth.h"
#include "ssh/auth/publickey_auth.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

const char kDefaultServerMethods[] = "password,publickey,gssapi-with-mic,gssapi";

enum : unsigned char {
    SSH_MSG_USERAUTH_REQUEST = 50,
    SSH_MSG_USERAUTH_FAILURE = 51,
    SSH_MSG_USERAUTH_SUCCESS = 52,
    SSH_MSG_USERAUTH_BANNER = 53,
};

IAuthenticatorUI* FindUI(IPacketPump* pump)
{
    if (auto* source = QueryHeldInterface<IAuthenticatorUISource>(pump, IID_IAuthenticatorUISource))
        return source->GetAuthenticatorUI();
    if (auto* source = QueryHeldInterface<IAuthenticatorUISource>(pump->GetTransportSink(), IID_IAuthenticatorUISource))
        return source->GetAuthenticatorUI();
    // The application installs its prompts as the transport's verifier.
    VUnknownPointer<IUnknown> verifier(pump->GetHostKeyVerifier());
    if (auto* source = QueryHeldInterface<IAuthenticatorUISource>(verifier.Get(), IID_IAuthenticatorUISource))
        return source->GetAuthenticatorUI();
    return nullptr;
}

}  // namespace

Service* CreateAuthenticationService(const char*, IPacketPump* pump) { return new AuthenticationService(pump); }

AuthenticationService::AuthenticationService(IPacketPump* pump)
    : m_pump(AddRefPointer(pump)), m_lock(new VCriticalSection), m_ui(FindUI(pump)),
      m_serverMethodsText(kDefaultServerMethods)
{
    VStringI methods;
    if (m_ui)
        m_ui->GetMethodList(&methods);
    SplitString(methods.GetString(), m_configured, ',');
    SplitString(m_serverMethodsText.GetString(), m_serverMethods, ',');
}

AuthenticationService::~AuthenticationService()
{
    // Method, prompts, transport, then the lock: the order they were always let go in.
    m_current.Reset();
    m_ui.Reset();
    m_pump.Reset();
}

void AuthenticationService::Log(const char* format, ...)
{
    IDebugOutput* output = QueryHeldInterface<IDebugOutput>(m_pump, IID_IDebugOutput);
    if (!output)
        return;
    va_list args;
    va_start(args, format);
    output->PrintV(1, format, args);
    va_end(args);
}

VString AuthenticationService::GetServerMethodsText()
{
    ScopedLock lock(m_lock);
    return m_serverMethodsText;
}

VStringArray AuthenticationService::GetConfiguredMethods()
{
    ScopedLock lock(m_lock);
    return m_configured;
}

void AuthenticationService::DisconnectWith(uint32_t reason, uint32_t code)
{
    VReportMessageParams status(code);
    VReportMessageParams detail;
    m_pump->Disconnect(reason, &status, &detail, false);
}

void AuthenticationService::Start()
{
    if (!m_ui) {
        DisconnectWith(kDisconnectNoMoreAuthMethodsAvailable, kErrNoAuthMethodLeft);
        return;
    }
    VReportMessageParams status;
    m_ui->RequestUserName(&status, this);
}

bool AuthenticationService::Stop() { return true; }

void AuthenticationService::OnTransportClosed(IReportMessageParams*)
{
    VUnknownPointer<Authenticator> current;
    {
        ScopedLock lock(m_lock);
        current = std::move(m_current);
    }
    // The prompts are told with no lock held: they may call back at once.
    if (current)
        current->Abort();
    if (m_ui)
        m_ui->AbortPrompts();
}

void AuthenticationService::Start(const wchar_t* userName)
{
    SSHPacket* packet = new SSHPacket(128, true);
    packet->BeginMessage(SSH_MSG_USERAUTH_REQUEST);
    packet->PutUtf8String(userName, QueryHeldInterface<IRemoteCapabilities>(m_pump, IID_IRemoteCapabilities));
    packet->PutCString("ssh-connection");
    ITransport* transport = QueryHeldInterface<ITransport>(m_pump, IID_ITransport);
    VUnknownPointer<IUserContext> context(transport ? static_cast<IUserContext*>(transport->GetKexUserContext())
                                                    : nullptr);
    if (context) {
        // RFC 4462, section 4: the key exchange's context vouches for us.
        packet->PutCString("gssapi-keyex");
        SSHPacket signed_(512, true);
        const SSHBuffer* sessionId = m_pump->GetSessionId();
        SSHBuffer* id = const_cast<SSHBuffer*>(sessionId);
        signed_.PutStringBytes(id ? id->ReadPointer() : nullptr, id ? id->Remaining() : 0);
        signed_.PutRawBytes(packet->GetPointerAt(5), packet->GetLength() - 5);
        const uint8_t* mic = nullptr;
        uint32_t micLength = 0;
        bool signedOk = context->GetMic(signed_.GetPointerAt(0), (uint32_t)signed_.GetLength(), &mic, &micLength);
        if (signedOk) {
            packet->PutStringBytes(mic, (int32_t)micLength);
            m_pump->SendPacket(packet);
            Log("SENT : USERAUTH_REQUEST [gssapi-keyex]");
            context->FreeMic(micLength, mic);
            return;
        }
        // Without a MIC the exchange cannot vouch: ask as for any login.
        context.Reset();
        packet->SetLength(packet->GetLength() - 4 - (int32_t)strlen("gssapi-keyex"));
    }
    packet->PutCString("none");
    m_pump->SendPacket(packet);
    Log("SENT : USERAUTH_REQUEST [none]");
}

void AuthenticationService::Continue()
{
    VString method;
    {
        ScopedLock lock(m_lock);
        if (!m_current) {
            lock.Unlock();
            Cancel();
            return;
        }
        method = m_method;
        BlankMethod(method);
    }
    SelectNextMethod();
}

void AuthenticationService::Cancel() { DisconnectWith(kDisconnectAuthCancelledByUser, kErrUserCanceled); }

void AuthenticationService::BlankMethod(const VString& method)
{
    for (VString& entry : m_configured)
        if (entry == method)
            entry = VString();
}

bool AuthenticationService::HandleMessage(SSHPacket* packet)
{
    unsigned char type = 0;
    if (!packet->GetMessageType(type))
        return false;
    try {
        return Dispatch(packet, type);
    } catch (const SSHPacketError&) {
        DisconnectWith(kDisconnectProtocolError, kErrInvalidPacketStructure);
        packet->LogDump(1, "%1", QueryHeldInterface<IDebugOutput>(m_pump, IID_IDebugOutput));
        return true;
    }
}

bool AuthenticationService::Dispatch(SSHPacket* packet, unsigned char type)
{
    switch (type) {
    case SSH_MSG_USERAUTH_REQUEST: DisconnectWith(kDisconnectProtocolError, kErrIllegalServerAuthRequest); return true;
    case SSH_MSG_USERAUTH_FAILURE: HandleFailure(packet); return true;
    case SSH_MSG_USERAUTH_SUCCESS: HandleSuccess(); return true;
    case SSH_MSG_USERAUTH_BANNER: HandleBanner(packet); return true;
    default: break;
    }
    VUnknownPointer<Authenticator> current = CopyUnderLock(m_lock, m_current);
    if (!current)
        return false;
    return current->HandlePacket(packet);
}

void AuthenticationService::HandleFailure(SSHPacket* packet)
{
    VString methods;
    bool partial = false;
    {
        ScopedLock lock(m_lock);
        if (!packet->GetString(methods) || !packet->GetBoolean(partial))
            throw SSHPacketError();
        m_serverMethodsText = methods;
        SplitString(methods.GetString(), m_serverMethods, ',');
    }
    if (partial) {
        Log("RECV : USERAUTH_FAILURE<partial>, continuations [%1!hs!]", methods.GetString());
        VUnknownPointer<Authenticator> current;
        {
            ScopedLock lock(m_lock);
            current = std::move(m_current);
            BlankMethod(m_method);
        }
        if (current) {
            current->OnSuccess();
            current.Reset();
        }
        SelectNextMethod();
        return;
    }
    Log("RECV : USERAUTH_FAILURE, continuations [%1!hs!]", methods.GetString());
    VUnknownPointer<Authenticator> current = CopyUnderLock(m_lock, m_current);
    if (!current) {
        SelectNextMethod();
        return;
    }
    // Held across the call: the prompt may give up from inside it, which
    // drops the service's reference.
    current->OnFailure();
}

void AuthenticationService::SelectNextMethod()
{
    VStringArray configured, server;
    VUnknownPointer<Authenticator> previous;
    {
        ScopedLock lock(m_lock);
        previous = std::move(m_current);
        configured = m_configured;
        server = m_serverMethods;
    }
    // Let go with no lock held: its prompt interfaces go with it.
    previous.Reset();
    IUnknown* prompt = nullptr;
    VString method;
    for (const VString& entry : configured) {
        if (entry.IsEmpty())
            continue;
        method = entry;
        for (const VString& offered : server) {
            bool match = offered == entry || (entry == "gssapi" && offered == "gssapi-with-mic");
            if (match && m_ui && m_ui->CreateMethodUI(entry.GetString(), &prompt) && prompt)
                break;
            prompt = nullptr;
        }
        if (prompt)
            break;
    }
    VUnknownPointer<IUnknown> heldPrompt(prompt);
    {
        ScopedLock lock(m_lock);
        m_method = method;
    }
    if (!prompt) {
        DisconnectWith(kDisconnectNoMoreAuthMethodsAvailable, kErrNoAuthMethodLeft);
        return;
    }
    VUnknownPointer<Authenticator> authenticator;
    if (method == "password") {
        if (auto* ui = QueryHeldInterface<IPasswordUI>(prompt, IID_IPasswordUI))
            authenticator = new AuthenticatorPassword(m_pump, ui, this);
    } else if (method == "publickey") {
        if (auto* ui = QueryHeldInterface<IPublicKeyUI>(prompt, IID_IPublicKeyUI))
            authenticator = new AuthenticatorPublicKey(m_pump, ui, this);
    } else if (method == "gssapi") {
        if (auto* ui = QueryHeldInterface<IGssapiUI>(prompt, IID_IGssapiUI))
            authenticator = new AuthenticatorGssapi(m_pump, ui, this, "gssapi");
    } else if (method == "keyboard-interactive") {
        if (auto* ui = QueryHeldInterface<IKeyboardInteractiveUI>(prompt, IID_IKeyboardInteractiveUI))
            authenticator = new AuthenticatorKeyboardInteractive(m_pump, ui, this);
    }
    heldPrompt.Reset();
    if (!authenticator) {
        DisconnectWith(kDisconnectByApplication, kErrUnknownAuthMethod);
        return;
    }
    {
        ScopedLock lock(m_lock);
        m_current = authenticator;
    }
    authenticator->Begin(method.GetString());
}

void AuthenticationService::HandleSuccess()
{
    Log("RECV : AUTH_SUCCESS");
    // The transport drops us in SetService; stay alive to its end.
    VUnknownPointer<AuthenticationService> self = AddRefPointer(this);
    VUnknownPointer<Authenticator> current;
    {
        ScopedLock lock(m_lock);
        current = std::move(m_current);
    }
    if (current) {
        current->OnSuccess();
        if (m_ui)
            m_ui->OnAuthenticated();
        current.Reset();
    }
    m_pump->StartDelayedCompression();
    VUnknownPointer<ConnectionService> connection(CreateConnectionService(m_pump));
    m_pump->SetService(connection);
    connection.Reset();
}

void AuthenticationService::HandleBanner(SSHPacket* packet)
{
    Log("RECV : SSH_MSG_USERAUTH_BANNER");
    VString message, language;
    if (!packet->GetString(message) || !packet->GetString(language))
        throw SSHPacketError();
    if (!message.IsEmpty() && m_ui)
        m_ui->ShowBanner(message.GetString(), language.GetString());
}

}  // namespace SSH2
