#include "ssh/auth/password_auth.h"

#include <cwchar>

#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/tokenize.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"
#include "ssh/auth/userauth_service.h"

namespace SSH2 {

namespace {

const unsigned char SSH_MSG_USERAUTH_REQUEST = 50;
const unsigned char SSH_MSG_USERAUTH_PASSWD_CHANGEREQ = 60;
// Passwords up to this many characters give packets of one length.
const size_t kPaddedPasswordLength = 32;

SSHPacket* NewPasswordRequest(IPacketPump* pump, const wchar_t* userName, bool change)
{
    SSHPacket* packet = new SSHPasswordPacket(128);
    packet->BeginMessage(SSH_MSG_USERAUTH_REQUEST);
    packet->PutUtf8String(userName, QueryHeldInterface<IRemoteCapabilities>(pump, IID_IRemoteCapabilities));
    packet->PutCString("ssh-connection");
    packet->PutCString("password");
    packet->PutBoolean(change);
    return packet;
}

}  // namespace

AuthenticatorPassword::AuthenticatorPassword(IPacketPump* pump, IPasswordUI* ui, AuthenticationService* service)
    : m_ui(AddRefPointer(ui)), m_changeAttempted(false), m_changePrompt(L"", kStringSecure), m_lock(new VCriticalSection)
{
    Init(pump, service);
}

AuthenticatorPassword::~AuthenticatorPassword()
{
    // The interface goes before the lock, as it always has.
    m_ui.Reset();
}

void AuthenticatorPassword::Begin(const char*)
{
    VReportMessageParams status;
    if (m_ui->IsPasswordChangeRequested())
        m_ui->RequestPasswordChange(&status, this, L"");
    else
        m_ui->RequestPassword(&status, this);
}

void AuthenticatorPassword::SendPassword(const wchar_t* userName, const wchar_t* password)
{
    IPacketPump* pump = GetTransport();
    if (!pump)
        return;
    SSHPacket* packet = NewPasswordRequest(pump, userName, false);
    packet->PutUtf8String(password, QueryHeldInterface<IRemoteCapabilities>(pump, IID_IRemoteCapabilities));
    size_t n = wcslen(password);
    if (n < kPaddedPasswordLength)
        packet->SetPaddingLength((unsigned char)(kPaddedPasswordLength - n));
    pump->SendPacket(packet);
    Log("SENT : USERAUTH_REQUEST [password]");
}

void AuthenticatorPassword::SendPasswordChange(const wchar_t* userName, const wchar_t* oldPassword,
                                               const wchar_t* newPassword)
{
    IPacketPump* pump = GetTransport();
    if (!pump)
        return;
    {
        ScopedLock lock(m_lock);
        m_changeAttempted = true;
    }
    SSHPacket* packet = NewPasswordRequest(pump, userName, true);
    packet->PutUtf8String(oldPassword, QueryHeldInterface<IRemoteCapabilities>(pump, IID_IRemoteCapabilities));
    packet->PutUtf8String(newPassword, QueryHeldInterface<IRemoteCapabilities>(pump, IID_IRemoteCapabilities));
    pump->SendPacket(packet);
    Log("SENT : USERAUTH_REQUEST [password-change-request]");
}

void AuthenticatorPassword::Continue()
{
    if (m_service)
        m_service->Continue();
}

void AuthenticatorPassword::Cancel()
{
    if (m_service)
        m_service->Cancel();
}

bool AuthenticatorPassword::HandlePacket(SSHPacket* packet)
{
    unsigned char type = 0;
    packet->GetMessageType(type);
    if (type != SSH_MSG_USERAUTH_PASSWD_CHANGEREQ)
        return false;
    VUnicodeString prompt;
    if (!packet->GetUtf8String(prompt, false))
        throw SSHPacketError();
    bool attempted;
    {
        ScopedLock lock(m_lock);
        attempted = m_changeAttempted;
        m_changePrompt = prompt;
    }
    // The language tag is optional here.
    {
        SSHPacketNoThrowGuard guard(*packet);
        VString language;
        packet->GetString(language);
    }
    Log("RECV : USERAUTH_REQUEST [password-change-request]");
    VReportMessageParams status(attempted ? uint32_t(kErrNewPasswordNotAccepted) : 0u);
    m_ui->RequestPasswordChange(&status, this, prompt.GetString());
    return true;
}

void AuthenticatorPassword::OnFailure()
{
    bool attempted;
    VUnicodeString prompt;
    {
        ScopedLock lock(m_lock);
        attempted = m_changeAttempted;
        prompt = m_changePrompt;
    }
    VArray<VString> methods;
    SplitString(GetServerMethods().GetString(), methods, ',');
    bool listed = methods.IsEmpty();
    for (const VString& method : methods)
        if (method == "password")
            listed = true;
    // An empty name-list splits into one empty entry: a plain failure.
    if (methods.GetCount() == 1 && methods[0].IsEmpty())
        listed = true;
    if (!listed) {
        VReportMessageParams status(kErrPasswordNotSupported);
        m_ui->RequestPassword(&status, this);
    } else if (attempted) {
        VReportMessageParams status(kErrPasswordChangeRefused);
        m_ui->RequestPasswordChange(&status, this, prompt.GetString());
    } else {
        VReportMessageParams status(kErrPasswordFailed);
        m_ui->RequestPassword(&status, this);
    }
}

void AuthenticatorPassword::OnSuccess()
{
    bool changed;
    {
        ScopedLock lock(m_lock);
        changed = m_changeAttempted;
    }
    if (changed)
        m_ui->OnPasswordChanged();
    m_ui->OnPasswordAccepted();
}

void AuthenticatorPassword::Abort() { m_ui->AbortPrompt(); }

}  // namespace SSH2
