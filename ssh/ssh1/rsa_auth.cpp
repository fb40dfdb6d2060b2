/*
 * Logs in with an RSA key from the ssh agent or from a key file, driven by callbacks from the user
 * interface, the agent and the authentication service. Begin asks for the user name, Start tries
 * the agent, and ChooseIdentity settles on agent keys or asks for an identity. TryStoreKeys then
 * finds an RSA key and Offer sends its modulus; the server's challenge comes to HandlePacket and
 * is answered by the agent or by Respond. The open store, the offered key and the challenge are
 * kept in members, because each step may wait for a callback.
 */
#include "ssh/ssh1/rsa_auth.h"

#include <cstdlib>
#include <cstring>

#include "foundation/files/path_macros.h"
#include "foundation/text/istring.h"
#include "ssh/agent/agent_key_store.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh1/ssh1_errors.h"
#include "ssh/ssh1/transport.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH1 {

namespace {

const uint32_t kErrAgentConnect = 0xE11000A4;
const uint32_t kErrPublicKeyLoad = 0xE1100068;
const uint32_t kErrPrivateKeyLoad = 0xE1100069;
const uint32_t kErrKeyRefused = 0xE110001A;
const uint32_t kStoreWaiting = 0xE10C000A;
const char* const kAgentPath = "<ssh-agent>";

}  // namespace

AuthenticatorRSA::AuthenticatorRSA(SSH2::IPacketPump* pump, SSH2::IPublicKeyUI* ui, AuthenticationService* service)
    : m_ui(AddRefPointer(ui))
{
    Init(pump, service);
    // Without the variable m_agent stays null, and the agent steps below are skipped.
    if (getenv("SSH_AUTH_SOCK"))
        m_agent = SSH2::CreateAgentClient(GetDebugOutput());
}

AuthenticatorRSA::~AuthenticatorRSA()
{
    ReleaseStore();
    if (m_agent) {
        // The sink is cleared before the disconnect so that the agent cannot call back into an
        // object being destroyed.
        m_agent->SetSink(nullptr);
        m_agent->Disconnect();
    }
}

// Gives null unless at least 16 bytes are there. The pointer refers to the pump's buffer, so
// callers use it at once and do not keep it.
const unsigned char* AuthenticatorRSA::SessionId()
{
    SSH2::IPacketPump* pump = GetTransport();
    SSH2::SSHBuffer* id = pump ? const_cast<SSH2::SSHBuffer*>(pump->GetSessionId()) : nullptr;
    return id && id->Remaining() >= 16 ? id->ReadPointer() : nullptr;
}

void AuthenticatorRSA::ReleaseStore()
{
    // m_agentStore is a second pointer to the object in m_store, so it must be detached and
    // cleared before m_store lets go.
    if (m_agentStore)
        m_agentStore->Detach();
    m_agentStore = nullptr;
    m_store.Reset();
}

void AuthenticatorRSA::AskIdentity(uint32_t code, const char* detail)
{
    if (!code) {
        m_ui->RequestIdentity(nullptr, this);
        return;
    }
    VReportMessageParams status = SSH2::MakeSshError(code);
    status.AddArgument(m_keyPath.GetString());
    if (detail)
        status.AddArgument(detail);
    m_ui->RequestIdentity(&status, this);
}

void AuthenticatorRSA::Begin()
{
    ReleaseStore();
    m_ui->RequestUserName(nullptr, this);
}

void AuthenticatorRSA::Start(const wchar_t* userName)
{
    m_userName = VString(userName ? userName : L"");
    if (m_agent) {
        m_agent->SetSink(this);
        m_agent->Connect();
        return;
    }
    ChooseIdentity(0);
}

void AuthenticatorRSA::OnConnected(uint32_t status)
{
    // Connecting is done; Respond sets the sink again when it has a key to add.
    if (m_agent)
        m_agent->SetSink(nullptr);
    ChooseIdentity(status);
}

void AuthenticatorRSA::ChooseIdentity(uint32_t status)
{
    if (status) {
        VReportMessageParams failure = MakeReportMessage(status);
        VReportMessageParams shown = SSH2::MakeSshError(kErrAgentConnect);
        shown.AddTextArgument(failure.GetTextNoNewline());
        if (m_agent) {
            m_agent->Disconnect();
            // The agent is dropped for good: a later Start goes straight to ChooseIdentity, and
            // Respond no longer offers keys to it.
            m_agent.Reset();
        }
        m_ui->RequestIdentity(&shown, this);
        return;
    }
    if (m_agent && m_ui->UseAgentKeys()) {
        // The store gets a client of its own. m_agent stays connected separately for adding keys
        // in Respond.
        VUnknownPointer<SSH2::IAgent> client(SSH2::CreateAgentClient(GetDebugOutput()));
        if (client) {
            ReleaseStore();
            m_keyPath = kAgentPath;
            SSH2::AgentKeyStore* store = new SSH2::AgentKeyStore(client, true);
            // The sink must be set before TryStoreKeys, because the key list may arrive later,
            // through OnIdentity.
            store->SetSink(this);
            m_store = store;
            m_agentStore = store;
            TryStoreKeys(true);
            return;
        }
    }
    m_ui->RequestIdentity(nullptr, this);
}

void AuthenticatorRSA::Report(VReportMessageParams* status)
{
    const uint32_t code = status ? status->GetCode() : 0;
    if (code == kStoreWaiting)
        return;  // the agent's list continues through OnIdentity
    // Both codes mean that the keys ran out, not that loading failed. If a key of another type was
    // passed over on the way, that is shown as the reason.
    if (code == SSH2::kErrNotFound || code == 0) {
        if (m_lastTypeError.GetCode()) {
            VReportMessageParams shown = SSH2::MakeSshError(kErrPublicKeyLoad);
            shown.AddArgument(m_keyPath.GetString());
            shown.AddTextArgument(m_lastTypeError.GetTextNoNewline());
            m_ui->RequestIdentity(&shown, this);
            return;
        }
        m_ui->RequestIdentity(nullptr, this);
        return;
    }
    AskIdentity(kErrPublicKeyLoad, status->GetTextNoNewline());
}

// Goes through the store until it finds an RSA key, offers it and stops; the server's answer
// decides whether the search goes on. With advanceFirst false the first round takes the key the
// store already stands on, and later rounds move on as usual.
void AuthenticatorRSA::TryStoreKeys(bool advanceFirst)
{
    if (!m_store)
        return;
    for (;;) {
        // False covers the end of the list, an error and an agent that has not answered yet;
        // Report tells them apart.
        if (advanceFirst && !m_store->MoveNext()) {
            Report(m_store->GetError());
            return;
        }
        advanceFirst = true;
        std::unique_ptr<SSH2::PublicKey> key(m_store->GetPublicKey());
        auto* rsa = key ? key->AsRSA() : nullptr;
        if (rsa) {
            // rsa is the same object seen as its RSA type, so ownership passes from key to m_key
            // without a second delete.
            key.release();
            m_key.reset(rsa);
            Offer();
            return;
        }
        if (key) {
            m_lastTypeError = SSH2::MakeSshError(kErrKeyTypeUnusable);
            m_lastTypeError.AddArgument(key->GetTypeName());
        }
    }
}

void AuthenticatorRSA::Offer()
{
    SSH2::IPacketPump* pump = GetTransport();
    if (!pump || !m_key)
        return;
    const CryptoPP::Integer& n = m_key->GetModulus();
    std::vector<unsigned char> modulus(n.MinEncodedSize());
    n.Encode(modulus.data(), modulus.size());
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(int32_t(modulus.size() + 8), false);
    packet->PutMessageType(SSH_CMSG_AUTH_RSA);
    // The size is sent in bits, counted in whole bytes: a 128-byte modulus goes out as 1024. The 8
    // spare bytes in the packet leave room for the type and this field.
    packet->PutUInt16(uint16_t(modulus.size() * 8));
    packet->PutRawBytes(modulus.data(), int32_t(modulus.size()));
    VStringI fingerprint;
    m_key->GetFingerprint(&fingerprint, SSH2::kFingerprintDefault);
    pump->SendPacket(packet);
    Log("SENT : SSH_MSG_AUTH_RSA [%1fingerprint: %2]", UsingAgentStore() ? "agent," : "", fingerprint.GetString());
}

bool AuthenticatorRSA::HandlePacket(SSH2::SSHPacket* packet)
{
    unsigned char type = 0;
    packet->GetMessageType(type);
    if (type != SSH_SMSG_AUTH_RSA_CHALLENGE) {
        // Anything but a challenge means the offered key leads nowhere, so the service moves on.
        if (m_service)
            m_service->Continue();
        return false;
    }
    Log("RECV: RSA authentication challenge");
    if (!m_key)
        return false;
    const size_t length = m_key->GetModulus().ByteCount();
    uint16_t bits = 0;
    SSH2::SSHPacketNoThrowGuard guard(*packet);
    if (!packet->GetUInt16(bits))
        return false;
    // Rounds up to whole bytes: 1020 bits give 1027 / 8 = 128 bytes.
    const size_t n = (size_t(bits) + 7) / 8;
    // Keeps the offset length - n below from going negative and the copy inside m_challenge.
    if (n > length)
        return false;
    // The challenge is right-aligned to the modulus length with zeros in front: with a 128-byte
    // modulus, a 1016-bit challenge fills 127 bytes from offset 1. It is a member because a
    // passphrase prompt may come before Respond uses it.
    m_challenge.assign(length, 0);
    if (!packet->GetRawBytes(m_challenge.data() + (length - n), int32_t(n)))
        return false;
    const unsigned char* sessionId = SessionId();
    if (!sessionId)
        return false;
    if (m_agentStore) {
        if (SSH2::IAgent* agent = m_agentStore->GetAgent()) {
            // The message type is written first and the agent is given the packet for its answer,
            // which comes back through OnSsh1Response ready to send.
            VUnknownPointer<SSH2::SSHPacket> response(new SSH2::SSHPacket(128, false));
            response->PutMessageType(SSH_CMSG_AUTH_RSA_RESPONSE);
            agent->SetSink(this);
            agent->Ssh1Challenge(m_key.get(), sessionId, m_challenge.data(), uint32_t(length), response);
        }
        return true;
    }
    // SetPassphrase carries on from here once the user has answered.
    if (m_store->IsEncrypted()) {
        VStringI comment;
        m_store->GetAttribute("Comment", &comment);
        m_ui->RequestPassphrase(nullptr, comment.GetString(), this);
        return true;
    }
    std::unique_ptr<SSH2::PrivateKey> key(m_store->GetPrivateKey(nullptr));
    Respond(key.get());
    return true;
}

void AuthenticatorRSA::SetPassphrase(const wchar_t* passphrase)
{
    // The store may have been released while the prompt was open.
    if (!m_store)
        return;
    std::unique_ptr<SSH2::PrivateKey> key(m_store->GetPrivateKey(passphrase));
    // Only a wrong passphrase prompts again. Other failures reach Respond with a null key, which
    // reports them and asks for another identity.
    if (!key && m_store->GetError()->GetCode() == SSH2::kErrWrongPassphrase) {
        VStringI comment;
        m_store->GetAttribute("Comment", &comment);
        m_ui->RequestPassphrase(m_store->GetError(), comment.GetString(), this);
        return;
    }
    Respond(key.get());
}

// Borrows the key, which the caller still owns and deletes. If no response can be computed,
// nothing is sent and the user is asked for another identity.
void AuthenticatorRSA::Respond(SSH2::PrivateKey* key)
{
    SSH2::IPacketPump* pump = GetTransport();
    if (!pump)
        return;
    if (!key) {
        AskIdentity(kErrPrivateKeyLoad, m_store ? m_store->GetError()->GetTextNoNewline() : "");
        return;
    }
    if (m_agent && m_ui->AddKeysToAgent()) {
        // The outcome arrives in OnIdentityAdded, which only logs it, so a refusal by the agent
        // does not stop the login.
        m_agent->SetSink(this);
        m_agent->AddIdentity(key, true);
    }
    const unsigned char* sessionId = SessionId();
    VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(128, false));
    packet->PutMessageType(SSH_CMSG_AUTH_RSA_RESPONSE);
    if (!sessionId || !SSH2::ComputeSSH1ChallengeResponse(key, sessionId, m_challenge.data(),
                                                           uint32_t(m_challenge.size()), *packet)) {
        packet.Reset();
        m_ui->RequestIdentity(key->GetLastError(), this);
        return;
    }
    // SendPacket takes over the reference, hence the Detach.
    pump->SendPacket(packet.Detach());
    Log("SEND: RSA authentication response");
}

void AuthenticatorRSA::OnSsh1Response(uint32_t status, SSH2::SSHPacket* reply)
{
    if (m_agentStore && m_agentStore->GetAgent())
        m_agentStore->GetAgent()->SetSink(nullptr);
    SSH2::IPacketPump* pump = GetTransport();
    if (status == 0 && reply && pump) {
        // The extra reference is the one SendPacket takes; the caller keeps its own.
        reply->AddRef();
        pump->SendPacket(reply);
        Log("SEND: RSA authentication response <agent>");
        return;
    }
    Log("RECV: Agent failed decrypting: %1!u!", status);
    if (m_service)
        m_service->Continue();
}

void AuthenticatorRSA::OnIdentityAdded(uint32_t status)
{
    if (status)
        Log("RECV: Agent failed adding key: %1!u!", status);
}

void AuthenticatorRSA::OnIdentity(uint32_t status, SSH2::PublicKey*)
{
    if (status == 0) {
        // The store already stands on the key that has just arrived, so moving first would skip
        // it.
        TryStoreKeys(false);
    } else {
        if (status != SSH2::kAgentEndOfList)
            Log("RECV: Agent failed listing keys: %1!u!", status);
        // End of list and failure both finish the agent's keys; a null status makes Report ask for
        // another identity.
        Report(nullptr);
    }
}

void AuthenticatorRSA::OnSuccess()
{
    if (m_agent) {
        m_agent->SetSink(nullptr);
        m_agent->Disconnect();
        m_agent.Reset();
    }
    ReleaseStore();
    m_ui->OnKeyAccepted();
}

void AuthenticatorRSA::OnFailure()
{
    // An agent may hold several keys, so a refusal moves on to the next one. A refused key file is
    // reported with its path and user name, and the user chooses again.
    if (UsingAgentStore()) {
        TryStoreKeys(true);
        return;
    }
    VReportMessageParams status = SSH2::MakeSshError(kErrKeyRefused);
    status.AddArgument(m_keyPath.GetString());
    status.AddArgument(m_userName.GetString());
    m_ui->RequestIdentity(&status, this);
}

void AuthenticatorRSA::UseKeyFile(const char* path)
{
    ReleaseStore();
    m_keyPath = path ? path : "";
    // Only the expanded path is opened; m_keyPath keeps the path as it was given, for use in
    // messages.
    VString expanded = ExpandPathMacros(m_keyPath, nullptr, nullptr, nullptr, 0);
    VReportMessageParams error;
    SSH2::KeyStore* store = SSH2::OpenKeyFile(expanded.GetString(), error, false);
    if (!store) {
        Report(&error);
        return;
    }
    m_store = store;
    TryStoreKeys(true);
}

void AuthenticatorRSA::Continue()
{
    if (m_service)
        m_service->Continue();
}

void AuthenticatorRSA::Cancel()
{
    if (m_service)
        m_service->Cancel();
}

}  // namespace SSH1
