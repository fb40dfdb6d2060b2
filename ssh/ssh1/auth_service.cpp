/*
 * Runs the SSH 1.5 login dialogue: the user name goes out first, then the methods listed by the
 * prompt interface are tried in turn until the server reports success or the list runs out. Server
 * messages enter through HandleMessage(), which settles success and failure itself and passes the
 * rest to the current authenticator. Prompts answer to that authenticator, which sends a packet or
 * calls Continue() or Cancel() on the service. m_current and m_methods are shared under m_lock,
 * and while m_current is set the front of m_methods names it. Service and authenticator hold
 * references to each other, so m_current must be cleared before either can be freed.
 */
#include "ssh/ssh1/auth_service.h"

#include <cstring>

#include "config/crypto/random_source.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "foundation/text/tokenize.h"
#include "ssh/ssh1/connection_service.h"
#include "ssh/ssh1/rsa_auth.h"
#include "ssh/ssh1/transport.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH1 {

namespace {

// Indexed by bit number in the server's mask, so the order must not change. Bit 0 has an empty
// name, which ServerMethodNames() leaves out.
const char* const kMaskMethods[16] = {"",           "rhosts",     "publickey",  "password",
                                      "rhosts RSA", "tis-firewall", "Kerberos", "Kerberos-TGT",
                                      "Reserved_1", "Reserved_2", "Reserved_3", "Reserved_4",
                                      "Reserved_5", "Reserved_6", "Reserved_7", "Reserved_8"};

// Overwrites the characters before the string gives them up; clear() alone would leave them in the
// buffer.
void WipeString(std::string& s)
{
    // Volatile keeps the compiler from dropping writes to memory that is not read again.
    volatile char* p = &s[0];
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// A secret string message whose dump masks the secret.
void SendSecret(SSH2::IPacketPump* pump, unsigned char type, const std::vector<unsigned char>& secret)
{
    SSH2::SSH1PasswordPacket* packet = new SSH2::SSH1PasswordPacket(int32_t(secret.size() + 16));
    packet->PutMessageType(type);
    packet->PutStringBytes(secret.data(), int32_t(secret.size()));
    pump->SendPacket(packet);
}

// Converts prompt text to the byte string that goes on the wire; null gives an empty string.
std::string Narrow(const wchar_t* text)
{
    VString narrow(text ? text : L"");
    return std::string(narrow.GetString(), size_t(narrow.GetLength()));
}

// ---- "password"

namespace Interface {
// Joins the side the service drives and the side the prompt answers to, so that one
// reference-counted object serves both.
class AuthenticatorPassword : public SSH1::Authenticator, public SSH2::IAuthenticatorPassword {};
}  // namespace Interface

// A refused password does not end this method: it stays current and prompts again until the prompt
// calls Continue() or Cancel().
class AuthenticatorPassword : public VUnknown<Interface::AuthenticatorPassword> {
public:
    AuthenticatorPassword(SSH2::IPacketPump* pump, SSH2::IPasswordUI* ui, AuthenticationService* service)
        : m_ui(AddRefPointer(ui))
    {
        Init(pump, service);
    }

    bool HandlePacket(SSH2::SSHPacket*) override { return false; }
    void Abort() override { m_ui->AbortPrompt(); }
    void Begin() override { m_ui->RequestPassword(nullptr, this); }
    void OnSuccess() override { m_ui->OnPasswordAccepted(); }
    // Asks again with the error shown, leaving m_current and m_methods as they are, so the next
    // SendPassword() goes out from this same object.
    void OnFailure() override
    {
        VReportMessageParams status = SSH2::MakeSshError(SSH2::kErrPasswordFailed);
        m_ui->RequestPassword(&status, this);
    }

    // The first argument, the user name, is ignored: the service has already sent it in
    // Start(userName).
    void SendPassword(const wchar_t*, const wchar_t* password) override
    {
        SSH2::IPacketPump* pump = GetTransport();
        if (!pump)
            return;
        std::string narrow = Narrow(password);
        // The prompt decides about padding; without it the packet's length gives away the
        // password's length.
        std::vector<unsigned char> sent = PadPassword(narrow, m_ui->PadPasswordPackets());
        WipeString(narrow);
        SendSecret(pump, SSH_CMSG_AUTH_PASSWORD, sent);
        memset(sent.data(), 0, sent.size());
        Log("SEND: SSH_MSG_AUTH_PASSWORD");
    }
    // SSH1 has no password change.
    void SendPasswordChange(const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void Continue() override
    {
        if (m_service)
            m_service->Continue();
    }
    void Cancel() override
    {
        if (m_service)
            m_service->Cancel();
    }

private:
    VUnknownPointer<SSH2::IPasswordUI> m_ui;
};

// ---- "tis-firewall"

namespace Interface {
class AuthenticatorTIS : public SSH1::Authenticator, public SSH2::IAuthenticatorKeyboardInteractive {};
}  // namespace Interface

// Two round trips: Begin() asks for a challenge, HandlePacket() shows it as a prompt, and
// SendResponses() returns the answer. A failure at either stage moves on to the next method.
class AuthenticatorTIS : public VUnknown<Interface::AuthenticatorTIS> {
public:
    AuthenticatorTIS(SSH2::IPacketPump* pump, SSH2::IKeyboardInteractiveUI* ui, AuthenticationService* service)
        : m_ui(AddRefPointer(ui))
    {
        Init(pump, service);
    }

    bool HandlePacket(SSH2::SSHPacket* packet) override
    {
        unsigned char type = 0;
        packet->GetMessageType(type);
        if (type != SSH_SMSG_AUTH_TIS_CHALLENGE) {
            // Anything but a challenge means this method can't go on, so the next one is started.
            // The packet itself is still returned as not handled.
            if (m_service)
                m_service->Continue();
            return false;
        }
        Log("RECV: TIS authentication challenge");
        VString challenge;
        {
            // Under the guard a malformed packet makes GetString() return false, which is then
            // logged and dumped here.
            SSH2::SSHPacketNoThrowGuard guard(*packet);
            if (!packet->GetString(challenge)) {
                Log("Parse_auth_tis_challenge : SSH1 Packet error: ppkt->Get_string() failed.");
                packet->LogDump(1, "%1", GetDebugOutput());
                return false;
            }
        }
        m_ui->BeginPrompts(L"TIS", L"");
        m_ui->AddPrompt(false, VUnicodeString(challenge).GetString());
        m_ui->ShowPrompts(this);
        return true;
    }
    void Abort() override {}
    void Begin() override
    {
        if (SSH2::IPacketPump* pump = GetTransport()) {
            Log("SEND: SSH_MSG_AUTH_TIS");
            SSH2::SSHPacket* packet = new SSH2::SSHPacket(8, false);
            packet->PutMessageType(SSH_CMSG_AUTH_TIS);
            pump->SendPacket(packet);
        }
    }
    void OnSuccess() override {}
    void OnFailure() override
    {
        if (m_service)
            m_service->Continue();
    }

    void Start(const wchar_t*) override { Begin(); }
    void Continue() override
    {
        if (m_service)
            m_service->Continue();
    }
    void Cancel() override
    {
        if (m_service)
            m_service->Cancel();
    }
    void SendResponses() override
    {
        SSH2::IPacketPump* pump = GetTransport();
        if (!pump)
            return;
        VUnicodeString answer;
        // Index 0 is the sole answer, since HandlePacket() adds one prompt per challenge.
        m_ui->GetResponse(0, &answer);
        std::string narrow = Narrow(answer.GetString());
        std::vector<unsigned char> sent(narrow.begin(), narrow.end());
        WipeString(narrow);
        SendSecret(pump, SSH_CMSG_AUTH_TIS_RESPONSE, sent);
        memset(sent.data(), 0, sent.size());
        Log("SEND: TIS authentication response");
    }
    bool SetCredentials(const wchar_t*, const wchar_t*) override { return false; }
    void SetExtraText(const wchar_t*) override {}

private:
    VUnknownPointer<SSH2::IKeyboardInteractiveUI> m_ui;
};

// ---- "gssapi": the request alone; the server's answer decides.

class AuthenticatorGssapi : public VUnknown<SSH1::Authenticator> {
public:
    AuthenticatorGssapi(SSH2::IPacketPump* pump, AuthenticationService* service) { Init(pump, service); }

    bool HandlePacket(SSH2::SSHPacket*) override { return false; }
    void Abort() override {}
    void Begin() override
    {
        if (SSH2::IPacketPump* pump = GetTransport()) {
            SSH2::SSHPacket* packet = new SSH2::SSHPacket(8, false);
            packet->PutMessageType(SSH_CMSG_GSSAPI_REQUEST);
            pump->SendPacket(packet);
        }
    }
    void OnSuccess() override {}
    void OnFailure() override
    {
        // No second attempt: the request carries nothing the user could correct.
        if (m_service)
            m_service->Continue();
    }
};

}  // namespace

// Takes a counted reference to the service. That closes a cycle with the service's m_current,
// which TakeCurrent() or Continue() opens again.
void Authenticator::Init(SSH2::IPacketPump* pump, AuthenticationService* service)
{
    SetTransport(pump);
    m_service = AddRefPointer(service);
}

// With padding, "abc" becomes "abc", a 0 byte, then the random tail; the 0 marks where the
// password ends. If random bytes can't be had, the result is the password and its 0 byte without a
// tail.
std::vector<unsigned char> PadPassword(const std::string& password, bool pad)
{
    std::vector<unsigned char> out(password.begin(), password.end());
    if (!pad)
        return out;
    out.push_back(0);
    IRandomSource* random = GetSharedRandomSource();
    unsigned char r = 0, bytes[31];
    if (!random || !random->GetBytes(&r, 1))
        return out;
    // Gives 1 to 31, which fits the buffer: r = 40 gives 1 + 9 = 10.
    const unsigned n = 1 + r % 31;
    if (!random->GetBytes(bytes, n))
        return out;
    // The tail stops at the first 0, so it may be shorter than n, or empty when bytes[0] is 0.
    for (unsigned i = 0; i < n && bytes[i]; ++i)
        out.push_back(bytes[i]);
    memset(bytes, 0, sizeof bytes);
    return out;
}

// Joins the names of the set bits, lowest first: mask 0x0C has bits 2 and 3 and gives "publickey,
// password". Bits above 15 are ignored.
VString AuthenticationService::ServerMethodNames(uint32_t mask)
{
    VString names;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (!(mask >> bit & 1) || !*kMaskMethods[bit])
            continue;
        if (!names.IsEmpty())
            names += ", ";
        names += kMaskMethods[bit];
    }
    return names;
}

// The methods to try come from the prompt interface's comma-separated list; the server's mask is
// turned into names for the log and does not filter them. Without an interface the list stays
// empty.
AuthenticationService::AuthenticationService(SSH2::IPacketPump* pump, SSH2::IAuthenticatorUI* ui, uint32_t serverMask)
    : m_pump(AddRefPointer(pump)), m_ui(AddRefPointer(ui)), m_serverMethods(ServerMethodNames(serverMask)),
      m_lock(new VCriticalSection)
{
    if (m_ui) {
        VStringI list;
        m_ui->GetMethodList(&list);
        VArray<VString> names;
        SplitString(list.GetString(), names, ',');
        for (unsigned i = 0; i < names.GetCount(); ++i)
            m_methods.push_back(names[i].GetString());
    }
}

AuthenticationService::~AuthenticationService() = default;

// Asks for the user name; the answer arrives in Start(userName). Without an interface there is
// nobody to ask, so the connection ends.
void AuthenticationService::Start()
{
    if (m_ui)
        m_ui->RequestUserName(nullptr, this);
    else
        GiveUp();
}

bool AuthenticationService::Stop()
{
    // Abort() is called on a counted copy, outside the lock, so it may call back into the service.
    VUnknownPointer<Authenticator> current = CopyUnderLock(m_lock, m_current);
    if (current)
        current->Abort();
    if (m_ui)
        m_ui->AbortPrompts();
    return true;
}

void AuthenticationService::OnTransportClosed(IReportMessageParams*)
{
    Stop();
    // The authenticator holds the service: break the cycle.
    TakeCurrent().Reset();
}

// Empties m_current in one step, so of two callers just one gets the authenticator. The caller
// then releases it outside the lock.
VUnknownPointer<Authenticator> AuthenticationService::TakeCurrent()
{
    ScopedLock guard(m_lock);
    return std::move(m_current);
}

bool AuthenticationService::HandleMessage(SSH2::SSHPacket* packet)
{
    unsigned char type = 0;
    packet->GetMessageType(type);
    if (type == SSH_SMSG_SUCCESS) {
        HandleSuccess();
        return true;
    }
    if (type == SSH_SMSG_FAILURE) {
        HandleFailure();
        return true;
    }
    // The copy keeps the authenticator alive through HandlePacket(), which may itself call
    // Continue() and so drop m_current.
    VUnknownPointer<Authenticator> current = CopyUnderLock(m_lock, m_current);
    return current ? current->HandlePacket(packet) : false;
}

// Sends the name without choosing a method. The server replies with success when the name is
// enough, or with a failure that makes HandleFailure() start the first method.
void AuthenticationService::Start(const wchar_t* userName)
{
    if (SSH2::IDebugOutput* output = QueryHeldInterface<SSH2::IDebugOutput>(m_pump, SSH2::IID_IDebugOutput)) {
        output->Print(1, "SEND: SSH_MSG_USER");
        output->Print(1, "Server supports authentication methods: %1", m_serverMethods.GetString());
    }
    VString user(userName ? userName : L"");
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(128, false);
    packet->PutMessageType(SSH_CMSG_USER);
    packet->PutString(user);
    m_pump->SendPacket(packet);
}

// Also reached with no current method, when the user name alone was accepted; the interface then
// gets no OnAuthenticated().
void AuthenticationService::HandleSuccess()
{
    if (SSH2::IDebugOutput* output = QueryHeldInterface<SSH2::IDebugOutput>(m_pump, SSH2::IID_IDebugOutput))
        output->Print(1, "RECV: User authentication success");
    VUnknownPointer<Authenticator> current = TakeCurrent();
    if (current) {
        current->OnSuccess();
        current.Reset();
        if (m_ui)
            m_ui->OnAuthenticated();
    }
    // A local copy keeps the pump valid during SetService(), which replaces this service and may
    // release it along with m_pump.
    VUnknownPointer<SSH2::IPacketPump> pump = m_pump;
    VUnknownPointer<SSH2::Service> connection(new ConnectionService(pump));
    pump->SetService(connection);
}

// With no current method this is the reply to the user name, so the first method starts. Otherwise
// the method decides: a password is asked for again, TIS and gssapi move on.
void AuthenticationService::HandleFailure()
{
    if (SSH2::IDebugOutput* output = QueryHeldInterface<SSH2::IDebugOutput>(m_pump, SSH2::IID_IDebugOutput))
        output->Print(1, "RECV: User authentication failure");
    VUnknownPointer<Authenticator> current = CopyUnderLock(m_lock, m_current);
    if (current)
        current->OnFailure();
    else
        StartMethod();
}

void AuthenticationService::GiveUp()
{
    VReportMessageParams status = SSH2::MakeSshError(SSH2::kErrNoAuthMethodLeft);
    m_pump->Disconnect(14, &status, nullptr, false);
}

// Each pass either begins the current method, makes one from the front name, or drops that name.
// With "publickey,password" and no prompt for the first, pass one drops "publickey", pass two
// makes the password method and pass three begins it.
void AuthenticationService::StartMethod()
{
    for (;;) {
        if (VUnknownPointer<Authenticator> current = CopyUnderLock(m_lock, m_current)) {
            current->Begin();
            return;
        }
        std::string name;
        {
            ScopedLock guard(m_lock);
            if (m_methods.empty()) {
                // Unlocked first, because GiveUp() disconnects, and that can come back into this
                // service.
                guard.Unlock();
                GiveUp();
                return;
            }
            name = m_methods.front();
        }
        VUnknownPointer<IUnknown> prompt;
        VUnknownPointer<Authenticator> made;
        // Every method needs a prompt object here, even "gssapi", which does not use it. A refused
        // or unknown name leaves `made` null and is dropped below.
        if (m_ui && m_ui->CreateMethodUI(name.c_str(), prompt.Receive()) && prompt) {
            if (name == "password") {
                if (auto* ui = QueryHeldInterface<SSH2::IPasswordUI>(prompt, SSH2::IID_IPasswordUI))
                    made = new AuthenticatorPassword(m_pump, ui, this);
            } else if (name == "publickey") {
                if (auto* ui = QueryHeldInterface<SSH2::IPublicKeyUI>(prompt, SSH2::IID_IPublicKeyUI))
                    made = new AuthenticatorRSA(m_pump, ui, this);
            } else if (name == "tis-firewall") {
                if (auto* ui = QueryHeldInterface<SSH2::IKeyboardInteractiveUI>(prompt, SSH2::IID_IKeyboardInteractiveUI))
                    made = new AuthenticatorTIS(m_pump, ui, this);
            } else if (name == "gssapi") {
                made = new AuthenticatorGssapi(m_pump, this);
            }
        }
        ScopedLock guard(m_lock);
        // The name stays at the front while its method runs; Continue() removes both together.
        if (made)
            m_current = std::move(made);
        else if (!m_methods.empty())
            m_methods.pop_front();
    }
}

// Drops the current method with its name and starts the next. A call with no current method ends
// the connection.
void AuthenticationService::Continue()
{
    VUnknownPointer<Authenticator> old;
    {
        ScopedLock guard(m_lock);
        if (!m_current) {
            guard.Unlock();
            GiveUp();
            return;
        }
        old = std::move(m_current);
        if (!m_methods.empty())
            m_methods.pop_front();
    }
    // Released after the lock is gone, so that no destructor runs under it.
    old.Reset();
    StartMethod();
}

// Ends the whole login, whatever methods remain, where Continue() would try the next one.
void AuthenticationService::Cancel()
{
    TakeCurrent().Reset();
    GiveUp();
}

}  // namespace SSH1
