#include "ssh/auth/keyboard_interactive_auth.h"

#include "foundation/runtime/scoped_lock.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"
#include "ssh/auth/userauth_service.h"

namespace SSH2 {

namespace {

const unsigned char SSH_MSG_USERAUTH_REQUEST = 50;
const unsigned char SSH_MSG_USERAUTH_INFO_REQUEST = 60;
const unsigned char SSH_MSG_USERAUTH_INFO_RESPONSE = 61;

}  // namespace

AuthenticatorKeyboardInteractive::AuthenticatorKeyboardInteractive(IPacketPump* pump, IKeyboardInteractiveUI* ui,
                                                                   AuthenticationService* service)
    : m_ui(AddRefPointer(ui)), m_promptCount(0), m_first(L"", kStringSecure), m_second(L"", kStringSecure),
      m_extra(L"", kStringSecure), m_credentialsFlag(false), m_lock(new VCriticalSection)
{
    Init(pump, service);
}

AuthenticatorKeyboardInteractive::~AuthenticatorKeyboardInteractive()
{
    // The interface goes before the lock, as it always has.
    m_ui.Reset();
}

void AuthenticatorKeyboardInteractive::Begin(const char*)
{
    VReportMessageParams status;
    m_ui->RequestUserName(&status, this);
}

void AuthenticatorKeyboardInteractive::Start(const wchar_t* userName)
{
    IPacketPump* pump = GetTransport();
    if (!pump)
        return;
    SSHPacket* packet = new SSHPacket(128, true);
    packet->BeginMessage(SSH_MSG_USERAUTH_REQUEST);
    // Always UTF-8, whatever the server's quirks.
    packet->PutUtf8String(userName, nullptr);
    packet->PutCString("ssh-connection");
    packet->PutCString("keyboard-interactive");
    packet->PutCString("en-US");
    packet->PutCString("");
    pump->SendPacket(packet);
    Log("SENT : USERAUTH_REQUEST [keyboard-interactive]");
}

void AuthenticatorKeyboardInteractive::Continue()
{
    if (m_service)
        m_service->Continue();
}

void AuthenticatorKeyboardInteractive::Cancel()
{
    if (m_service)
        m_service->Cancel();
}

bool AuthenticatorKeyboardInteractive::HandlePacket(SSHPacket* packet)
{
    unsigned char type = 0;
    packet->GetMessageType(type);
    if (type != SSH_MSG_USERAUTH_INFO_REQUEST)
        return false;
    Log("RECV : SSH_MSG_USERAUTH_INFO_REQUEST[keyboard-interactive]");
    SSHPacketNoThrowGuard guard(*packet);
    VUnicodeString name, instruction;
    VString language;
    uint32_t count = 0;
    bool ok = packet->GetUtf8String(name, true) && packet->GetUtf8String(instruction, true) &&
              packet->GetString(language) && packet->GetUInt32(count);
    struct Prompt {
        VUnicodeString text;
        bool echo;
    };
    VArray<Prompt> prompts;
    for (uint32_t i = 0; ok && i < count; i++) {
        Prompt prompt;
        ok = packet->GetUtf8String(prompt.text, true) && packet->GetBoolean(prompt.echo);
        if (ok)
            prompts.Add(prompt);
    }
    IPacketPump* pump = GetTransport();
    if (!ok) {
        // Nothing is shown for a message we could not read whole.
        if (pump)
            pump->ProtocolError(packet);
        return true;
    }
    {
        ScopedLock lock(m_lock);
        m_promptCount = count;
    }
    m_ui->BeginPrompts(name.GetString(), instruction.GetString());
    for (const Prompt& prompt : prompts)
        m_ui->AddPrompt(prompt.echo, prompt.text.GetString());
    m_ui->ShowPrompts(this);
    return true;
}

void AuthenticatorKeyboardInteractive::SendResponses()
{
    IPacketPump* pump = GetTransport();
    if (!pump)
        return;
    uint32_t count;
    {
        ScopedLock lock(m_lock);
        count = m_promptCount;
    }
    SSHPacket* packet = new SSHKeyboardInteractivePacket(2048);
    packet->BeginMessage(SSH_MSG_USERAUTH_INFO_RESPONSE);
    packet->PutUInt32(count);
    for (uint32_t i = 0; i < count; i++) {
        VUnicodeString answer(L"", kStringSecure);
        m_ui->GetResponse(i, &answer);
        packet->PutUtf8String(answer.GetString(), nullptr);
    }
    pump->SendPacket(packet);
    Log("SENT : SSH_MSG_USERAUTH_INFO_RESPONSE[keyboard-interactive]");
}

bool AuthenticatorKeyboardInteractive::SetCredentials(const wchar_t* first, const wchar_t* second)
{
    ScopedLock lock(m_lock);
    m_first = VUnicodeString(first ? first : L"", kStringSecure);
    m_second = VUnicodeString(second ? second : L"", kStringSecure);
    return m_credentialsFlag;
}

void AuthenticatorKeyboardInteractive::SetExtraText(const wchar_t* text)
{
    ScopedLock lock(m_lock);
    m_extra = VUnicodeString(text ? text : L"", kStringSecure);
}

void AuthenticatorKeyboardInteractive::OnFailure()
{
    VReportMessageParams status(kErrKeyboardInteractiveFailed);
    m_ui->RequestUserName(&status, this);
}

void AuthenticatorKeyboardInteractive::OnSuccess() { m_ui->OnAccepted(); }

void AuthenticatorKeyboardInteractive::Abort() { m_ui->AbortPrompt(); }

}  // namespace SSH2
