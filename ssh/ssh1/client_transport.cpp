/*
 * Carries the client through the SSH1 opening: it receives the server's keys, picks a cipher, has
 * the host key checked, sends the encrypted session key and hands over to the authentication
 * service. Control runs from ConnectEnd() to OnPublicKey() and CheckHostKey(), then through one of
 * the accept or reject calls to SendSessionKey(), and on the server's success to
 * StartAuthentication(). The user's answer may arrive later, so what it needs waits in m_check.
 * The keys, cipher, masks, session id and pending check are shared under m_lock, which is released
 * before prompts are shown or packets are sent.
 */
#include "ssh/ssh1/client_transport.h"

#include <crypto++/integer.h>

#include <cstring>
#include <sstream>

#include "config/crypto/random_source.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/files/path_macros.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "foundation/text/tokenize.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/rsa_key.h"
#include "ssh/ssh1/auth_service.h"
#include "ssh/ssh1/ssh1_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"

namespace SSH1 {

namespace {

// Indexed by bit number in the server's cipher mask; the loop in OnPublicKey() counts to 7 to
// match.
const char* const kMaskNames[] = {"none", "idea", "des-cbc", "3des-cbc", "TSS", "arcfour", "blowfish-cbc"};

// Null when either number is empty or SetNumbers() refuses the pair; CheckHostKey() then
// disconnects with its own error.
std::unique_ptr<SSH2::RSAPublicKey> MakeKey(const RsaNumbers& numbers)
{
    std::unique_ptr<SSH2::RSAPublicKey> key(new SSH2::RSAPublicKey);
    CryptoPP::Integer n(numbers.modulus.data(), numbers.modulus.size());
    CryptoPP::Integer e(numbers.exponent.data(), numbers.exponent.size());
    if (numbers.modulus.empty() || numbers.exponent.empty() || !key->SetNumbers(n, e))
        return nullptr;
    return key;
}

}  // namespace

// What one host-key check has learned, kept in m_check from the question until the answer.
// TakeCheck() removes it, so an answer uses it at most once.
struct ClientTransport::HostKeyCheck {
    // The last database the search opened, which is also the one a save writes to.
    VUnknownPointer<SSH2::IHostKeyDatabase> database;
    std::unique_ptr<SSH2::RSAPublicKey> key;
    VUnknownPointer<SSH2::IHostKeyUI> prompt;
    // Whether the prompt may offer to save. AcceptAndSaveHostKey() tests it again before writing.
    bool canSave = false;
    // The result of Load(): negative for an error, 0 for no entry, otherwise the number of entries
    // for this host. CheckHostKey() also sets it to 1 for a differing key kept in the
    // configuration.
    int found = 0;
    // A key kept in the configuration differs: saving adds a database
    // entry instead of replacing one.
    bool legacyMatch = false;
    VString address;
    VString host;
    uint16_t port = 0;
};

SSH2::ITransport* CreateClientTransport(VCriticalSection* lock)
{
    return new ClientTransport(lock);
}

ClientTransport::ClientTransport(VCriticalSection* lock) : VUnknown<Interface::ClientTransport>(lock) {}

ClientTransport::~ClientTransport() = default;

// The base's interfaces are tried first; IAuthenticatorUISource is the one added here.
uint32_t ClientTransport::QueryInterface(const IID& iid, void** out)
{
    void* face = FindInterface(iid);
    if (!face && iid == SSH2::IID_IAuthenticatorUISource)
        face = static_cast<SSH2::IAuthenticatorUISource*>(this);
    return AnswerQueryInterface(this, face, out);
}

void ClientTransport::SetHostKeyVerifier(IUnknown* verifier)
{
    ScopedLock guard(m_lock);
    m_verifier = AddRefPointer(verifier);
}

// Detach() passes the counted reference on, so the caller has to release it.
IUnknown* ClientTransport::GetHostKeyVerifier()
{
    return CopyUnderLock(m_lock, m_verifier).Detach();
}

// Null until SendSessionKey() has made the id. The pointer is borrowed from the transport.
const SSH2::SSHBuffer* ClientTransport::GetSessionId()
{
    ScopedLock guard(m_lock);
    return m_sessionId.Get();
}

// The host-key verifier is asked before the transport sink, and the first of them that is a source
// decides, even if it answers null.
SSH2::IAuthenticatorUI* ClientTransport::GetAuthenticatorUI()
{
    VUnknownPointer<IUnknown> verifier = CopyUnderLock(m_lock, m_verifier);
    VUnknownPointer<SSH2::ITransportSink> sink = CopyUnderLock(m_lock, m_sink);
    if (auto* source = QueryHeldInterface<SSH2::IAuthenticatorUISource>(verifier, SSH2::IID_IAuthenticatorUISource))
        return source->GetAuthenticatorUI();
    if (auto* source = QueryHeldInterface<SSH2::IAuthenticatorUISource>(sink, SSH2::IID_IAuthenticatorUISource))
        return source->GetAuthenticatorUI();
    return nullptr;
}

void ClientTransport::ConnectEnd()
{
    VUnknownPointer<SSH2::ITransportSink> sink = CopyUnderLock(m_lock, m_sink);
    VUnknownPointer<SSH2::ITransportConfig> config = CopyUnderLock(m_lock, m_config);
    VUnknownPointer<ISocket> socket = CopyUnderLock(m_lock, m_socket);
    if (sink)
        sink->OnStateChange(SSH2::ITransportSink::kStateConnecting);
    VString host;
    // Stays in force when there is no configuration to set another port.
    uint16_t port = 22;
    if (config)
        config->GetHostAndPort(&host, &port);
    {
        ScopedLock guard(m_lock);
        m_host = host;
    }
    if (socket)
        socket->ConnectByName(0, host.GetString(), port, this);
}

bool ClientTransport::OnPreIdentificationLine(const char* line)
{
    Log(1, "PRE-IDENT: %1!hs!", line);
    return true;
}

// ---- Server key

bool ClientTransport::OnPublicKey(SSH2::SSHPacket* packet)
{
    if (GetState() != STATE_EXPECT_SERVER_KEY)
        return false;
    Log(1, "RECV : Server's public key");
    const SSH2::SSHPacket::Span span = packet->GetSpan();
    ServerKeys keys;
    // The first byte, the message type, is left out.
    if (!ParseServerKeys(Bytes(span.data + 1, span.data + span.length), keys))
        return false;
    // The parser worked on the raw span, so the packet's own read position has not moved and must
    // be set to the end here.
    packet->SkipToEnd();
    std::string names;
    // Mask 0x48 has bits 3 and 6 set and logs "3des-cbc, blowfish-cbc".
    for (unsigned bit = 0; bit < 7; ++bit)
        if (keys.cipherMask >> bit & 1)
            names += std::string(names.empty() ? "" : ", ") + kMaskNames[bit];
    Log(1, "Server supports the following ciphers: %1!hs!", names.c_str());

    VString first, second;
    if (VUnknownPointer<SSH2::ITransportConfig> config = CopyUnderLock(m_lock, m_config))
        config->GetCipherAlgorithms(&first, &second);
    // The second of the two configured lists is the one used for SSH1.
    Log(1, "Client cipher(s) = %1!hs!", second.GetString());
    const unsigned char cipher = ChooseCipher(second.GetString(), keys.cipherMask);
    if (cipher == kCipherNotChosen) {
        DisconnectWith(0, kErrNoConfiguredCipher);
        return true;
    }
    Log(1, "Selected cipher = %1!hs!", CipherNameOf(cipher));
    // Sizes are in bytes, so the least accepted modulus is 64 bytes, or 512 bits; 63 bytes ends
    // the connection.
    if (keys.serverKey.modulus.size() < 64) {
        DisconnectWith(0, kErrServerKeyTooSmall);
        return true;
    }
    if (keys.hostKey.modulus.size() < 64) {
        DisconnectWith(0, kErrHostKeyTooSmall);
        return true;
    }
    {
        // Stored before the check, because CheckHostKey() and later SendSessionKey() read the keys
        // back from the members.
        ScopedLock guard(m_lock);
        m_keys = keys;
        m_cipher = cipher;
        m_serverCipherMask = keys.cipherMask;
        m_serverAuthMask = keys.authMask;
    }
    CheckHostKey();
    return true;
}

// ---- Host-key check

std::unique_ptr<ClientTransport::HostKeyCheck> ClientTransport::TakeCheck()
{
    ScopedLock guard(m_lock);
    return std::move(m_check);
}

// Looks for the key in each database folder in order, then among keys the authentication interface
// knows, and asks the user if neither settles it. A match is accepted without a question; a
// missing prompt means rejection.
void ClientTransport::CheckHostKey()
{
    VUnknownPointer<IInternetAddress> peer;
    const uint32_t peerStatus = GetPeerAddress(peer.Receive());
    VUnknownPointer<SSH2::ITransportConfig> config = CopyUnderLock(m_lock, m_config);
    std::unique_ptr<HostKeyCheck> check(new HostKeyCheck);
    {
        // Held until GetHostKeyUI() has returned, since SetHostKeyVerifier() could replace
        // m_verifier meanwhile.
        ScopedLock guard(m_lock);
        check->key = MakeKey(m_keys.hostKey);
        auto* verifier = QueryHeldInterface<SSH2::IHostKeyVerifier>(m_verifier, SSH2::IID_IHostKeyVerifier);
        check->prompt = verifier ? verifier->GetHostKeyUI() : nullptr;
    }
    // An unusable key gets its own error; the other two cases end like a refusal by the user.
    if (peerStatus == 107 || !config || !check->key) {
        if (!check->key)
            DisconnectWith(0, SSH2::kErrHostKeyUnusable);
        else
            RejectHostKey();
        return;
    }
    // Without a peer address the text stays empty, which later selects the "NoAddress" warnings
    // and shows "firewall" in its place.
    if (peer)
        check->address = peer->ToText(false);
    peer.Reset();
    config->GetHostAndPort(&check->host, &check->port);
    VString folders;
    config->GetHostKeyDatabaseLocations(&folders);
    config.Reset();
    VStringI fingerprint;
    check->key->GetFingerprint(&fingerprint, SSH2::kFingerprintMd5);
    Log(1, "RECV: Remote Hostkey (MD5 hash): %1", fingerprint.GetString());

    VArray<VString> all, list;
    SplitString(folders.GetString(), all, ';');
    // Empty entries are dropped so that the last index is a real folder: "A;;B;" gives A and B,
    // and B counts as the last.
    for (unsigned i = 0; i < all.GetCount(); ++i)
        if (!all[i].IsEmpty())
            list.Add(all[i]);
    uint32_t code = 0;
    for (unsigned f = 0; f < list.GetCount(); ++f) {
        VString path = ExpandPathMacros(list[f], nullptr, nullptr, nullptr, 0);
        check->database = SSH2::CreateHostKeyDatabase(path.GetString());
        if (!check->database)
            continue;
        check->found = check->database->Load(check->host.GetString(), check->address.GetString(), check->port, true);
        // No entry, or a failed load, sends the search on to the next folder.
        if (check->found <= 0)
            continue;
        bool matched = false;
        check->database->First();
        // Load() found at least one entry here, so testing before the first Next() is sound. The
        // host may have several keys, and one match is enough.
        do {
            matched = check->database->FindKey(check->key.get());
        } while (!matched && check->database->Next());
        if (matched) {
            {
                ScopedLock guard(m_lock);
                m_check = std::move(check);
            }
            AcceptHostKey();
            return;
        }
        // A mismatch in the last folder does not stop here: it falls through to the changed-key or
        // several-keys warning, where saving may be offered.
        if (f + 1 < list.GetCount()) {
            // Entries in a common database that do not match: ask now.
            code = kWarnSsh1HostKeyCommonDatabase;
            check->canSave = false;
            break;
        }
    }
    if (!code && check->found <= 0) {
        Bytes modulus;
        {
            ScopedLock guard(m_lock);
            modulus = m_keys.hostKey.modulus;
        }
        VUnknownPointer<SSH2::IAuthenticatorUI> ui(GetAuthenticatorUI());
        int stored = 0;
        // True means the key equals one kept outside the databases. If it is false, a nonzero
        // `stored` means another key is kept for this host, so the user is warned of a change and
        // not of a new host.
        if (ui && ui->CheckSsh1HostKey(modulus.data(), uint32_t(modulus.size()), check->host.GetString(), &stored)) {
            ui.Reset();
            {
                ScopedLock guard(m_lock);
                m_check = std::move(check);
            }
            AcceptHostKey();
            return;
        }
        if (stored) {
            check->legacyMatch = true;
            check->found = 1;
        }
    }
    if (!code) {
        if (check->found < 0 && check->prompt && check->database)
            check->prompt->ReportError(check->database->GetLastError());
        // Saving needs a database, and is ruled out below after a load error or with several
        // entries. For example, found = -1 reports the error and asks as for a new key, but
        // without the offer to save.
        check->canSave = check->database != nullptr;
        const bool noAddress = check->address.IsEmpty();
        if (check->found <= 0) {
            code = noAddress ? kWarnSsh1HostKeyNewNoAddress : kWarnSsh1HostKeyNew;
            check->canSave = check->canSave && check->found == 0;
        } else if (check->found == 1) {
            code = noAddress ? kWarnSsh1HostKeyChangedNoAddress : kWarnSsh1HostKeyChanged;
        } else {
            // With more than one entry there is no telling which one the new key should replace.
            code = kWarnSsh1HostKeySeveral;
            check->canSave = false;
        }
    }
    VReportMessageParams message = SSH2::MakeSshError(code);
    message.AddArgument(check->host.GetString());
    message.AddArgument(check->address.IsEmpty() ? "firewall" : check->address.GetString());
    message.AddFormattedArgument("%1!d!", check->port);
    message.AddArgument("MD5");
    message.AddArgument(fingerprint.GetString());
    VString warning;
    check->key->AppendWeakKeyWarning(warning);
    message.AddArgument(warning.GetString());

    // Copied out first, because `check` is null after the move below.
    VUnknownPointer<SSH2::IHostKeyUI> prompt = check->prompt;
    const bool canSave = check->canSave;
    {
        // Must be in place before AskHostKey(), which may call back with the answer before it
        // returns.
        ScopedLock guard(m_lock);
        m_check = std::move(check);
    }
    if (!prompt) {
        // Nobody to ask: a key is never taken without the user's word.
        RejectHostKey();
        return;
    }
    prompt->AskHostKey(&message, canSave, this);
}

// Accepts for this connection alone: the pending check is thrown away and nothing is written.
void ClientTransport::AcceptHostKey()
{
    TakeCheck();
    SendSessionKey();
}

// Replaces the single differing entry, or adds one when the host is new or its old key lives in
// the configuration. A failed save is reported, but the connection goes on, since the user did
// accept the key.
void ClientTransport::AcceptAndSaveHostKey()
{
    std::unique_ptr<HostKeyCheck> check = TakeCheck();
    if (check && check->canSave && check->database) {
        bool ok;
        if (check->found == 1 && !check->legacyMatch) {
            // The search has moved through the entries, so the database is set back to the one to
            // be replaced.
            check->database->First();
            ok = check->database->ReplaceEntryKey(check->key.get());
        } else {
            ok = check->database->AddKey(check->key.get(), check->host.GetString(), check->address.GetString(),
                                         check->port, true);
        }
        if (!ok && check->prompt)
            check->prompt->ReportError(check->database->GetLastError());
    }
    check.reset();
    SendSessionKey();
}

// Drops the pending check and disconnects; also used when there is nobody to ask.
void ClientTransport::RejectHostKey()
{
    TakeCheck();
    DisconnectWith(0, SSH2::kErrUserRejectedHostKey);
}

// ---- Session key

void ClientTransport::SendSessionKey()
{
    ServerKeys keys;
    unsigned char cipher;
    {
        ScopedLock guard(m_lock);
        // An answer that arrives after the state has changed, or once a session id exists, does
        // nothing.
        if (m_state != STATE_EXPECT_SERVER_KEY || m_sessionId)
            return;
        keys = m_keys;
        cipher = m_cipher;
    }
    unsigned char sessionId[16];
    IRandomSource* random = GetSharedRandomSource();
    unsigned char sessionKey[32];
    if (!MakeSessionId(keys, sessionId) || !random || !random->GetBytes(sessionKey, sizeof sessionKey)) {
        DisconnectWith(0, kErrKeyFileInternal);
        return;
    }
    Bytes encrypted;
    VReportMessageParams error;
    if (!EncryptSessionKey(keys, sessionKey, sessionId, *random, encrypted, error)) {
        // Nothing the server could answer: end here rather than wait.
        Disconnect(0, &error, nullptr, false);
        memset(sessionKey, 0, sizeof sessionKey);
        return;
    }
    {
        ScopedLock guard(m_lock);
        // Its presence also tells OnSuccess() that the key exchange has got this far.
        m_sessionId = new SSH2::SSHPacket(16, false);
        m_sessionId->PutRawBytes(sessionId, 16);
    }
    const bool started = StartSessionCiphers(cipher, sessionKey);
    // Wiped before the result is looked at, so that both outcomes clear the key from the stack.
    memset(sessionKey, 0, sizeof sessionKey);
    if (!started)
        return;
    const Bytes data = SessionKeyMessage(cipher, keys.cookie, encrypted);
    // One byte more than the data, for the message type.
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(int32_t(data.size() + 1), false);
    packet->PutMessageType(SSH_CMSG_SESSION_KEY);
    packet->PutRawBytes(data.data(), int32_t(data.size()));
    Log(1, "SEND : SSH_MSG_SESSION_KEY");
    SendPacket(packet);
}

// ---- Server answers

bool ClientTransport::OnSuccess(SSH2::SSHPacket* packet)
{
    VUnknownPointer<SSH2::Service> service(GetService());
    if (service)
        return service->HandleMessage(packet);
    {
        ScopedLock guard(m_lock);
        if (m_state != STATE_EXPECT_SERVER_KEY || !m_sessionId)
            return false;
    }
    SetState(STATE_CONNECTION);
    StartAuthentication();
    return true;
}

// Before a service is installed a failure can't be recovered from and ends the connection;
// afterwards it may just mean a refused login method.
bool ClientTransport::OnFailure(SSH2::SSHPacket* packet)
{
    VUnknownPointer<SSH2::Service> service(GetService());
    if (service)
        return service->HandleMessage(packet);
    DisconnectWith(0, kErrGeneralFailure, "Received general failure from SSH1 server.");
    return true;
}

// A null interface is passed on as it is: the service then gives up when started. The mask serves
// to log what the server offers.
void ClientTransport::StartAuthentication()
{
    VUnknownPointer<SSH2::IAuthenticatorUI> ui(GetAuthenticatorUI());
    uint32_t mask;
    {
        ScopedLock guard(m_lock);
        mask = m_serverAuthMask;
    }
    VUnknownPointer<SSH2::Service> service(new AuthenticationService(this, ui, mask));
    SetService(service);
}

}  // namespace SSH1
