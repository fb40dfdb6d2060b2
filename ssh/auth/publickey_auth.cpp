/*
 * Drives a public key login as a chain of callbacks: the UI supplies a user name, a path or a
 * passphrase, the agent and the server answer, and each answer starts the next step.
 * SelectIdentity picks the source of keys, AdvanceStore takes one key from it and SendQuery offers
 * that key. HandlePacket reacts to an acceptance by building a signed request, while OnFailure
 * tries another form of the key, another layout of the signed data, or the next key. m_formatState
 * ties these steps together: zero means that no signed request has been built for the current key,
 * and both OnFailure and SetPassphrase branch on it.
 */
#include "ssh/auth/publickey_auth.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstring>

#include "foundation/files/path_macros.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/text/istring.h"
#include "foundation/text/tokenize.h"
#include "ssh/agent/agent_key_store.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/transport/extension_info.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

namespace {

const unsigned char SSH_MSG_USERAUTH_REQUEST = 50;
const unsigned char SSH_MSG_USERAUTH_PK_OK = 60;

enum : uint32_t {
    kKeySkipped = 0x61100076,
    kBothWarnings = 0xA1100014,
    kWeakExponent = 0xA1100015,
    kAllKeysRefused = 0xE110010B,
    kNoSignatureFormat = 0xE110001B,
    kUnexpectedKey = 0xE110001C,
    kNoPublicKeyMethod = 0xE1100049,
    kNoPublicKey = 0xE1100068,
    kNoPrivateKey = 0xE1100069,
    kSignatureFailed = 0xE110006E,
    kAgentConnectError = 0xE11000A4,
    kKeyFileNotFound = 0xE11000FB,
    kStoreRanOut = 0xE1100101,
    kCertificateNotFound = 0xE1100102,
    kFormatNotSupported = 0xE1100105,
    kCorruptKeyFile = 0xE1100106,
    kWrongPassphrase = 0xE1100023,
    kNoPrivateKeyInFile = 0x6110007E,
    // Not a failure: MoveNext has to wait for the agent. AdvanceStore returns true on it, and
    // OnIdentity resumes the walk.
    kStorePending = 0xE10C000A,
    kStoreEmpty = 0xE10C0001,
};

const uint32_t kCertificateFormBit = 0x2000000;
const char kAgentPath[] = "<ssh-agent>";
// UseKeyFile cuts this suffix off with a literal length of 8, so the two must change together.
const char kRawKeySuffix[] = "::rawkey";

// Null arguments are left out rather than added as empty text, so a null `first` makes `second`
// the first argument of the message.
VReportMessageParams Status(uint32_t code, const char* first = nullptr, const char* second = nullptr)
{
    VReportMessageParams status(code);
    if (first)
        status.AddArgument(first);
    if (second)
        status.AddArgument(second);
    return status;
}

// The length test comes first, so the comparison cannot start before the text. For "id.pub" and
// ".pub" it compares from offset 6 - 4 = 2.
bool EndsWith(const VString& text, const char* suffix)
{
    size_t n = strlen(suffix);
    return (size_t)text.GetLength() >= n && strcmp(text.GetString() + text.GetLength() - n, suffix) == 0;
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// read counts as none.
bool IsFolder(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The raw bytes of the public key, used as its identity in m_refused. The length is passed
// explicitly because a blob may contain zero bytes.
std::string BlobOf(PublicKey* key)
{
    SSHPacket* blob = key ? key->GetBlob() : nullptr;
    if (!blob)
        return std::string();
    return std::string(reinterpret_cast<const char*>(blob->GetPointerAt(0)), (size_t)blob->GetLength());
}

}  // namespace

AuthenticatorPublicKey::AuthenticatorPublicKey(IPacketPump* pump, IPublicKeyUI* ui, AuthenticationService* service)
    : m_ui(AddRefPointer(ui)), m_pkOk(false), m_userName(L"", kStringSecure), m_formatState(0),
      m_formatLabel(nullptr), m_certificateForm(true), m_agentPhase(0),
      m_addPending(false), m_succeeded(false)
{
    Init(pump, service);
    // A client is needed for either use of the agent: reading keys from it, or handing it a key
    // after signing. This is the one place that sets m_agent, so once ReleaseAgent has run, the
    // agent stays out of use for this object.
    if (m_ui->UseAgentKeys() || m_ui->AddKeysToAgent())
        m_agent = CreateAgentClient(GetDebugOutput());
}

// Goes through the release methods because the store must be detached and the agent disconnected,
// not merely dereferenced.
AuthenticatorPublicKey::~AuthenticatorPublicKey()
{
    ReleaseStore();
    ReleaseAgent();
}

IRemoteCapabilities* AuthenticatorPublicKey::Capabilities()
{
    return QueryHeldInterface<IRemoteCapabilities>(m_pump, IID_IRemoteCapabilities);
}

// Depends on m_certificateForm, so callers set the options on a key again after that flag may have
// changed.
uint32_t AuthenticatorPublicKey::KeyFlags()
{
    IRemoteCapabilities* caps = Capabilities();
    uint32_t flags = caps ? caps->GetFlags() : 0;
    if (m_certificateForm)
        flags |= kCertificateFormBit;
    return flags;
}

// RSA keys sign with SHA-2 when the server lists it (RFC 8332), with
// SHA-1 only for a server that announces no SHA-2 form.
const char* AuthenticatorPublicKey::ChooseSignatureAlgorithm()
{
    const char* type = m_key->GetTypeName();
    if (strcmp(type, "ssh-rsa") != 0)
        return type;
    IRemoteCapabilities* caps = Capabilities();
    VString accepted;
    if (!caps || !caps->GetServerSignatureAlgorithms(&accepted))
        return type;
    // The order is the preference: a list with both names gives rsa-sha2-512, one with only
    // rsa-sha2-256 gives that, and one with neither falls through to "ssh-rsa".
    for (const char* name : {"rsa-sha2-512", "rsa-sha2-256"})
        if (ListHasName(accepted, name))
            return name;
    return type;
}

bool AuthenticatorPublicKey::IsAgentStore() { return m_agentStore != nullptr; }

void AuthenticatorPublicKey::ReleaseStore()
{
    // The local pointer keeps the store alive until Detach has returned, even after the member has
    // given it up.
    VUnknownPointer<AgentKeyStore> agentStore = std::move(m_agentStore);
    if (agentStore)
        agentStore->Detach();
    m_store.Reset();
}

void AuthenticatorPublicKey::ReleaseAgent()
{
    VUnknownPointer<IAgent> agent(std::move(m_agent));
    if (agent)
        agent->Disconnect();
}

void AuthenticatorPublicKey::DropPackets()
{
    m_request.Reset();
    m_signedData.Reset();
}

void AuthenticatorPublicKey::ReportToUserName(const VReportMessageParams& status)
{
    // RequestUserName takes a modifiable pointer, so it gets a copy. The UI can answer through
    // Start, which runs the selection again with the phase reached so far.
    VReportMessageParams copy(status);
    m_ui->RequestUserName(&copy, this);
}

// ---- Start and the choice of keys

void AuthenticatorPublicKey::Begin(const char*)
{
    ReleaseStore();
    VReportMessageParams status;
    m_ui->RequestUserName(&status, this);
}

void AuthenticatorPublicKey::Start(const wchar_t* userName)
{
    m_userName = VUnicodeString(userName ? userName : L"", kStringSecure);
    // With an agent, nothing more happens here: OnConnected carries on, whether or not the
    // connection succeeded.
    if (m_agent) {
        m_agent->SetSink(this);
        m_agent->Connect();
        return;
    }
    SelectIdentity(VReportMessageParams());
}

void AuthenticatorPublicKey::OnConnected(uint32_t status)
{
    if (m_agent)
        m_agent->SetSink(nullptr);
    if (status == 0) {
        SelectIdentity(VReportMessageParams());
        return;
    }
    // An agent that cannot be reached is not asked again in this login.
    ReleaseAgent();
    VReportMessageParams failure(status);
    SelectIdentity(Status(kAgentConnectError, failure.GetTextNoNewline()));
}

// Moves to the next source of keys; m_agentPhase only rises, so a source already passed is not
// returned to. With an identity file, the first call goes from 0 to 1 and requests the identity,
// the second goes from 1 to 2 and tries the agent, and later calls go to NextIdentity.
void AuthenticatorPublicKey::SelectIdentity(const VReportMessageParams& status)
{
    for (;;) {
        if (m_agentPhase == 0 && m_ui->HasIdentityFile()) {
            m_agentPhase = 1;
            NextIdentity(status);
            return;
        }
        if (m_agentPhase >= 2) {
            NextIdentity(status);
            return;
        }
        m_agentPhase++;
        // m_agent is null after a failed connection, which also rules out the agent as a key
        // store.
        if (!m_agent || !m_ui->UseAgentKeys())
            continue;
        // The store gets a client of its own; m_agent remains the connection for signing and for
        // adding keys.
        VUnknownPointer<IAgent> client(CreateAgentClient(GetDebugOutput()));
        if (!client)
            continue;
        m_keyPath = kAgentPath;
        LogAt(4, "Using agent for key store.");
        ReleaseStore();
        m_agentStore = new AgentKeyStore(client, false);
        m_agentStore->SetSink(this);
        // m_store and m_agentStore refer to one object and are released separately, so the second
        // pointer takes its own reference.
        m_store = AddRefPointer<KeyStore>(m_agentStore);
        VReportMessageParams ignored;
        // True also covers an agent that has yet to answer. On false the loop goes on to the next
        // phase, and the reason is dropped.
        if (AdvanceStore(true, ignored))
            return;
    }
}

// Asks the UI for an identity unless a folder is being walked. During a walk `status` is not
// shown, so one unusable file does not interrupt the rest.
void AuthenticatorPublicKey::NextIdentity(const VReportMessageParams& status)
{
    if (!m_folder) {
        VReportMessageParams copy(status);
        m_ui->RequestIdentity(&copy, this);
        return;
    }
    VString name;
    while (m_folder->Next(name)) {
        // The prefix comparison over 15 characters also skips names such as "authorized_keys2".
        if (m_folder->IsDirectory() || EndsWith(name, ".pub") || strncmp(name.GetString(), "authorized_keys", 15) == 0)
            continue;
        VString path = m_folderPath + "/" + name;
        VReportMessageParams error;
        // Opened only to see whether the file is a key file at all; UseKeyFile opens it again with
        // the full error handling.
        VUnknownPointer<KeyStore> probe(OpenKeyFile(path.GetString(), error, false));
        if (!probe)
            continue;
        probe.Reset();
        UseKeyFile(path.GetString());
        return;
    }
    m_folder.reset();
    // When the folder is used up, control goes to the service instead of back to the UI for
    // another path.
    Continue();
}

void AuthenticatorPublicKey::UseKeyFile(const char* path)
{
    ReleaseStore();
    m_keyPath = path ? path : "";
    bool raw = false;
    // The length must exceed 8 so that a path remains: "id::rawkey" has 10 characters and becomes
    // "id", while a bare "::rawkey" is left as it is.
    if (m_keyPath.GetLength() > 8 && EndsWith(m_keyPath, kRawKeySuffix)) {
        m_keyPath = VString(m_keyPath.GetString(), m_keyPath.GetLength() - 8, kStringNormal);
        raw = true;
    }
    // Only tested while no folder is open, so a walk cannot be replaced by a nested one.
    if (!m_folder && IsFolder(m_keyPath.GetString())) {
        m_folder.reset(new VDirectoryReader);
        if (m_folder->Open(m_keyPath.GetString()) != 0)
            m_folder.reset();
        m_folderPath = m_keyPath;
        // Not a direct call to NextIdentity: at phase 1 the agent's keys come first, and m_folder
        // stays open until the selection reaches it.
        SelectIdentity(VReportMessageParams());
        return;
    }
    VString host;
    uint16_t port = 0;
    if (ITransportConfig* config = m_pump ? m_pump->GetConfig() : nullptr)
        config->GetHostAndPort(&host, &port);
    VReportMessageParams macroError;
    VString expanded = ExpandPathMacros(m_keyPath, macroError, host.GetString(), "", nullptr, port);
    // An empty expansion falls back to the path as given. m_keyPath itself keeps the unexpanded
    // form, which is what the messages show.
    if (expanded.IsEmpty())
        expanded = m_keyPath;
    VReportMessageParams error;
    KeyStore* store = OpenKeyFile(expanded.GetString(), error, raw);
    if (!store) {
        uint32_t code = error.GetCode();
        // These two codes are passed on unchanged; a corrupt file gets its path added, and
        // anything else is reported as a file not found, with the original text attached.
        if (code == kCertificateNotFound || code == kFormatNotSupported) {
            SelectIdentity(error);
        } else if (code == kCorruptKeyFile) {
            SelectIdentity(Status(kCorruptKeyFile, m_keyPath.GetString()));
        } else {
            SelectIdentity(Status(kKeyFileNotFound, m_keyPath.GetString(), error.GetTextNoNewline()));
        }
        return;
    }
    m_store = store;
    m_privateKey.reset();
    m_formatState = 0;
    LogAt(4, "Created key store for %1!hs!", m_keyPath.GetString());
    // The public part cannot be read yet, so MoveNext waits for SetPassphrase. The m_formatState
    // of zero set above tells that method to open the store rather than to sign.
    if (store->PublicKeyNeedsPassphrase()) {
        VReportMessageParams none;
        VStringI comment;
        store->GetAttribute("Comment", &comment);
        m_ui->RequestPassphrase(&none, comment.GetString(), this);
        return;
    }
    VReportMessageParams status;
    if (!AdvanceStore(true, status))
        SelectIdentity(status);
}

// `advance` is false when the store already stands on the wanted key: after the agent has
// delivered one, or when the same key is offered in another form. True is also returned while the
// UI is asked about a weak key, before any query is sent.
bool AuthenticatorPublicKey::AdvanceStore(bool advance, VReportMessageParams& status)
{
    for (;;) {
        m_privateKey.reset();
        m_formatState = 0;
        if (!m_store) {
            status = Status(kStoreRanOut, m_keyPath.GetString());
            return false;
        }
        if (advance) {
            bool moved = m_store->MoveNext();
            LogAt(4, "Loaded next key from store: %1!hs!", moved ? "SUCCEEDED" : "FAILED");
            if (!moved) {
                VReportMessageParams* error = m_store->GetError();
                uint32_t code = error ? error->GetCode() : 0;
                if (code == kStorePending)
                    return true;
                if (code == kStoreEmpty) {
                    status = Status(kStoreRanOut, m_keyPath.GetString(), error->GetTextNoNewline());
                } else {
                    LogAt(4, "Keystore error was not expected; generating error.");
                    status = Status(kNoPublicKey, m_keyPath.GetString(), error ? error->GetTextNoNewline() : "");
                }
                return false;
            }
        }
        m_key.reset(m_store->GetPublicKey());
        if (!m_key) {
            VReportMessageParams* error = m_store->GetError();
            status = Status(kNoPublicKey, m_keyPath.GetString(), error ? error->GetTextNoNewline() : "");
            return false;
        }
        // The same key can turn up in the agent and in a file. A refused one is passed over, and
        // the loop must now advance even if the caller asked it not to.
        if (m_refused.count(BlobOf(m_key.get()))) {
            advance = true;
            continue;
        }
        // Only X.509 keys have two forms to try. "x509v3-ssh-rsa" keeps the flag; "ssh-ed25519"
        // clears it, so OnFailure does not offer the identical key a second time.
        if (m_certificateForm && !strstr(m_key->GetTypeName(), "x509v3"))
            m_certificateForm = false;
        m_key->SetOptions(KeyFlags());
        CheckAndQuery();
        return true;
    }
}

void AuthenticatorPublicKey::CheckAndQuery()
{
    // The query is held back until the UI decides; SendQuery and SkipKey are public so that it can
    // answer either way.
    if (m_key->IsWeakKey()) {
        VStringI fingerprint;
        m_key->GetFingerprint(&fingerprint, kFingerprintSha256);
        VReportMessageParams warning = Status(kWeakExponent, fingerprint.GetString());
        m_ui->ConfirmKey(&warning, this);
        return;
    }
    SendQuery();
}

// Needs m_key with a blob, which SendQuery checks beforehand. The caller owns the packet. The
// query and the signed request differ here only in the boolean; the signature is appended later.
SSHPacket* AuthenticatorPublicKey::NewRequest(bool signedRequest)
{
    IRemoteCapabilities* caps = Capabilities();
    SSHPacket* packet = new SSHPacket(2048, true);
    packet->BeginMessage(SSH_MSG_USERAUTH_REQUEST);
    packet->PutUtf8String(m_userName.GetString(), caps);
    packet->PutCString("ssh-connection");
    packet->PutCString("publickey");
    packet->PutBoolean(signedRequest);
    if (!caps || caps->SendsAlgorithmInPublicKeyPackets())
        packet->PutCString(m_signatureAlgorithm.IsEmpty() ? m_key->GetTypeName() : m_signatureAlgorithm.GetString());
    packet->PutPacketAsString(*m_key->GetBlob());
    return packet;
}

void AuthenticatorPublicKey::SendQuery()
{
    if (!m_key || !m_key->GetBlob() || !m_pump)
        return;
    // The answer of an earlier key must not be taken for this one's.
    m_pkOk = false;
    // Zero makes OnFailure read a refusal as one of the key, not of a signature.
    m_formatState = 0;
    m_key->SetOptions(KeyFlags());
    m_signatureAlgorithm = ChooseSignatureAlgorithm();
    // The agent is asked for the same algorithm through the key.
    m_key->SetSignatureAlgorithm(m_signatureAlgorithm.GetString());
    if (!ListHasName(m_triedAlgorithms, m_signatureAlgorithm.GetString()))
        m_triedAlgorithms += (m_triedAlgorithms.IsEmpty() ? "" : ", ") + m_signatureAlgorithm;
    m_pump->SendPacket(NewRequest(false));
    const char* agent = IsAgentStore() ? ",agent" : "";
    // The numbered inserts let the three formats share one argument list: agent mark, fingerprint,
    // algorithm.
    static const struct {
        int kind;
        const char* format;
    } kLines[] = {
        {kFingerprintSha256, "SENT : USERAUTH_REQUEST [publickey (%3!hs!) - unsigned%1!hs!,fingerprint (SHA-2 hash): %2!hs!]"},
        {kFingerprintSha1, "SENT : USERAUTH_REQUEST [publickey (%3!hs!) - unsigned%1!hs!,fingerprint (SHA-1 hash): %2!hs!]"},
        {kFingerprintMd5, "SENT : USERAUTH_REQUEST [publickey (%3!hs!) - unsigned%1!hs!,fingerprint (MD5 hash): %2!hs!]"},
    };
    for (const auto& line : kLines) {
        VStringI fingerprint;
        m_key->GetFingerprint(&fingerprint, line.kind);
        LogAt(1, line.format, agent, fingerprint.GetString(), m_signatureAlgorithm.GetString());
    }
}

void AuthenticatorPublicKey::SkipKey()
{
    VReportMessageParams status;
    if (AdvanceStore(true, status))
        return;
    // After a skip, an exhausted store is reported as a skipped key, since the user's choice led
    // there and not a missing key.
    if (status.GetCode() == kStoreRanOut)
        status = VReportMessageParams(kKeySkipped);
    SelectIdentity(status);
}

// ---- The server's answers

bool AuthenticatorPublicKey::HandlePacket(SSHPacket* packet)
{
    unsigned char type = 0;
    packet->GetMessageType(type);
    // Other message types are left to the caller by returning false.
    if (type != SSH_MSG_USERAUTH_PK_OK)
        return false;
    IRemoteCapabilities* caps = Capabilities();
    // Stands in for the name when the server's capabilities say that it sends none in this
    // message.
    VString algorithm("ssh-dss");
    if (!caps || caps->SendsAlgorithmInPkOk()) {
        if (!packet->GetString(algorithm))
            throw SSHPacketError();
    }
    SSHPacket blob;
    if (!packet->GetStringAsPacket(blob))
        throw SSHPacketError();
    std::unique_ptr<PublicKey> offered(CreatePublicKey(algorithm.GetString()));
    if (offered) {
        offered->SetOptions(KeyFlags());
        if (!offered->LoadBlob(blob)) {
            ReportToUserName(*offered->GetLastError());
            return true;
        }
    }
    // Nothing is signed unless the server names the key that was offered; an unknown algorithm or
    // a different blob ends in the user name prompt.
    if (!offered || !m_key || !m_key->Equals(offered.get())) {
        ReportToUserName(VReportMessageParams(kUnexpectedKey));
        return true;
    }
    m_pkOk = true;
    SendSignedRequest();
    return true;
}

// Builds the request and the data to sign, advancing m_formatState on each call. For an
// ssh-ed25519 key the first call goes from 0 to 3, a refusal leads to a second call from 3 to 4,
// and a third call reports that no format was accepted.
void AuthenticatorPublicKey::SendSignedRequest()
{
    if (m_formatState >= 4) {
        LogAt(1, "FAIL : No known signature formats were accepted.");
        DropPackets();
        ReportToUserName(Status(kNoSignatureFormat, m_keyPath.GetString()));
        return;
    }
    m_key->SetOptions(KeyFlags());
    m_request = NewRequest(true);
    const SSHBuffer* id = m_pump->GetSessionId();
    SSHBuffer* sessionId = const_cast<SSHBuffer*>(id);
    const unsigned char* idBytes = sessionId ? sessionId->ReadPointer() : nullptr;
    int32_t idLength = sessionId ? sessionId->Remaining() : 0;
    m_signedData = new SSHPacket(1024, true);
    if (m_formatState <= 2) {
        m_signedData->PutStringBytes(idBytes, idLength);
        m_formatLabel = "May 2000 Standard";
        const char* name = m_key->GetTypeName();
        bool x509Rsa = strcmp(name, "x509v3-sign-rsa") == 0 || strcmp(name, "x509v3-ssh-rsa") == 0;
        if (!x509Rsa)
            m_formatState = 3;
        else
            m_formatState = m_formatState == 2 ? 3 : 1;
    } else {
        // The second layout differs from the first only in how the session identifier is written:
        // raw bytes here, an SSH string there.
        m_signedData->PutRawBytes(idBytes, idLength);
        m_formatLabel = "June 1999 Standard";
        m_formatState = 4;
    }
    // The signature covers the session identifier and then the request without its first five
    // bytes, so a request of 200 bytes contributes 195. The request must be complete before this
    // copy, as later changes to these bytes would invalidate the signature.
    m_signedData->PutRawBytes(m_request->GetPointerAt(5), m_request->GetLength() - 5);
    // A connected agent is asked first even for a key from a file, which can spare the user a
    // passphrase. Both packets stay in their members because SignWithPrivateKey needs them if the
    // agent lacks the key.
    if (m_agent) {
        m_agent->SetSink(this);
        m_agent->Sign(m_key.get(), m_signedData->GetPointerAt(0), (uint32_t)m_signedData->GetLength(), m_request);
        return;
    }
    SignWithPrivateKey();
}

void AuthenticatorPublicKey::SignWithPrivateKey()
{
    if (!m_store || !m_signedData || !m_request)
        return;
    // The key is kept between attempts, so signing the second layout does not ask for the
    // passphrase again.
    if (!m_privateKey) {
        if (m_store->IsEncrypted()) {
            VReportMessageParams none;
            VStringI comment;
            m_store->GetAttribute("Comment", &comment);
            m_ui->RequestPassphrase(&none, comment.GetString(), this);
            return;
        }
        m_privateKey.reset(m_store->GetPrivateKey(nullptr));
        if (!m_privateKey) {
            VReportMessageParams* error = m_store->GetError();
            ReportToUserName(Status(kNoPrivateKey, m_keyPath.GetString(), error ? error->GetTextNoNewline() : ""));
            return;
        }
    }
    uint32_t flags = KeyFlags();
    m_privateKey->SetOptions(flags);
    if (PublicKey* half = m_privateKey->GetPublicKey())
        half->SetOptions(flags);
    // The request has been built with this algorithm, so a key that cannot use it ends the attempt
    // instead of signing with a different hash.
    if (IsRsaSha2Algorithm(m_signatureAlgorithm.GetString()) &&
        !m_privateKey->SetSignatureAlgorithm(m_signatureAlgorithm.GetString())) {
        DropPackets();
        ReportToUserName(Status(kSignatureFailed, m_signatureAlgorithm.GetString()));
        return;
    }
    bool ok = m_privateKey->BeginSignature() &&
              m_privateKey->Update(m_signedData->GetPointerAt(0), (uint32_t)m_signedData->GetLength()) &&
              m_privateKey->Sign(*m_request);
    if (!ok) {
        DropPackets();
        ReportToUserName(Status(kSignatureFailed, m_privateKey->GetLastError()->GetTextNoNewline()));
        return;
    }
    if (m_agent) {
        // OnSignature has cleared the sink, and without setting it again the result of AddIdentity
        // would not reach OnIdentityAdded.
        m_agent->SetSink(this);
        if (m_ui->AddKeysToAgent()) {
            // Raised before the call, so that an answer arriving during it is not overwritten.
            m_addPending = true;
            m_agent->AddIdentity(m_privateKey.get(), false);
        }
    }
    SendSigned();
}

void AuthenticatorPublicKey::SendSigned()
{
    m_signedData.Reset();
    // Detach hands the packet to the pump and empties the member; a repeated call then finds
    // nothing to send.
    SSHPacket* request = m_request.Detach();
    if (!request)
        return;
    m_pump->SendPacket(request);
    LogAt(1, "SENT : USERAUTH_REQUEST [publickey (%3!hs!) - signed,%1!hs!%2!hs!]", IsAgentStore() ? "agent," : "",
          m_formatLabel ? m_formatLabel : "", m_signatureAlgorithm.GetString());
}

// Serves two prompts. With m_formatState nonzero the passphrase unlocks the private key for a
// signature in progress; at zero it opens a store whose public key could not be read without it.
void AuthenticatorPublicKey::SetPassphrase(const wchar_t* passphrase)
{
    if (!m_store)
        return;
    if (m_formatState != 0) {
        m_privateKey.reset(m_store->GetPrivateKey(passphrase));
        if (m_privateKey) {
            SignWithPrivateKey();
            return;
        }
        VReportMessageParams* error = m_store->GetError();
        uint32_t code = error ? error->GetCode() : 0;
        // Only a wrong passphrase is worth another prompt; other errors go back to the user name.
        if (code == kWrongPassphrase) {
            VStringI comment;
            m_store->GetAttribute("Comment", &comment);
            m_ui->RequestPassphrase(error, comment.GetString(), this);
            return;
        }
        ReportToUserName(Status(kNoPrivateKey, m_keyPath.GetString(), error ? error->GetTextNoNewline() : ""));
        return;
    }
    if (m_store->CheckPassphrase(passphrase)) {
        VReportMessageParams status;
        if (!AdvanceStore(true, status))
            SelectIdentity(status);
        return;
    }
    VReportMessageParams error = m_store->GetError() ? *m_store->GetError() : VReportMessageParams(kWrongPassphrase);
    // No passphrase can cure this, so the next identity is tried instead of asking again.
    if (error.GetCode() == kNoPrivateKeyInFile) {
        SelectIdentity(error);
        return;
    }
    VStringI comment;
    m_store->GetAttribute("Comment", &comment);
    m_ui->RequestPassphrase(&error, comment.GetString(), this);
}

void AuthenticatorPublicKey::OnSignature(uint32_t status, SSHPacket*)
{
    // Cleared before the branches below, because SignWithPrivateKey may set the sink again.
    if (m_agent)
        m_agent->SetSink(nullptr);
    if (status == 0) {
        SendSigned();
        return;
    }
    if (status == kAgentKeyNotFound) {
        // A key from the agent store has no file to fall back on, so the selection moves on; a key
        // from a file is signed with its private half.
        if (IsAgentStore()) {
            DropPackets();
            SelectIdentity(VReportMessageParams());
        } else {
            SignWithPrivateKey();
        }
        return;
    }
    DropPackets();
    VReportMessageParams failure(status);
    ReportToUserName(Status(kSignatureFailed, failure.GetTextNoNewline()));
}

void AuthenticatorPublicKey::OnIdentity(uint32_t status, PublicKey*)
{
    // A late answer must not disturb an accepted key: AdvanceStore would replace m_key and reset
    // the signing state.
    if (m_pkOk)
        return;
    if (status == kAgentEndOfList) {
        SelectIdentity(VReportMessageParams());
        return;
    }
    VReportMessageParams failure;
    if (!AdvanceStore(false, failure))
        SelectIdentity(failure);
}

void AuthenticatorPublicKey::OnFailure()
{
    // The same key is offered again without the certificate bit before it counts as refused, hence
    // no advance in the store.
    if (m_certificateForm) {
        m_certificateForm = false;
        VReportMessageParams status;
        if (!AdvanceStore(false, status))
            SelectIdentity(status);
        return;
    }
    VArray<VString> methods;
    SplitString(GetServerMethods().GetString(), methods, ',');
    bool listed = false, any = false;
    for (const VString& method : methods) {
        any = any || !method.IsEmpty();
        listed = listed || method == "publickey";
    }
    // An empty list says nothing and does not stop the walk, whereas
    // "password,keyboard-interactive" does, as further keys would be pointless.
    if (any && !listed) {
        ReportToUserName(VReportMessageParams(kNoPublicKeyMethod));
        return;
    }
    // A signed request was refused, so the next layout of the signed data is tried with the same
    // key.
    if (m_formatState != 0) {
        SendSignedRequest();
        return;
    }
    // The query was refused: this key is not worth another attempt.
    m_refused.insert(BlobOf(m_key.get()));
    // Set again for the next key, which may be an X.509 one; AdvanceStore clears it for other
    // types.
    m_certificateForm = true;
    VReportMessageParams status;
    if (AdvanceStore(true, status))
        return;
    // Running out after a refusal gets a fuller message, naming the path, the user and the
    // algorithms offered.
    if (status.GetCode() == kStoreRanOut) {
        VString user(m_userName.GetString());
        status = Status(kAllKeysRefused, m_keyPath.GetString(), user.GetString());
        status.AddArgument(m_triedAlgorithms.GetString());
    }
    SelectIdentity(status);
}

// The status is ignored, since the login does not depend on the agent storing the key. Whichever
// comes second, this answer or OnSuccess, releases the agent.
void AuthenticatorPublicKey::OnIdentityAdded(uint32_t)
{
    m_addPending = false;
    if (m_succeeded)
        ReleaseAgent();
}

void AuthenticatorPublicKey::OnSuccess()
{
    m_succeeded = true;
    m_ui->OnKeyAccepted();
    ReleaseStore();
    if (!m_addPending)
        ReleaseAgent();
}

void AuthenticatorPublicKey::Abort()
{
    m_ui->AbortPrompt();
    // The store and the agent hold this object as their sink.
    ReleaseStore();
    ReleaseAgent();
}

// Both this and Cancel let go of the store and the agent before calling the service, so neither
// can call back into this object once the service has moved on.
void AuthenticatorPublicKey::Continue()
{
    ReleaseStore();
    ReleaseAgent();
    if (m_service)
        m_service->Continue();
}

void AuthenticatorPublicKey::Cancel()
{
    ReleaseStore();
    ReleaseAgent();
    if (m_service)
        m_service->Cancel();
}

VString GetKeyFileFingerprint(const char* path, int kind, bool rawKey)
{
    VReportMessageParams error;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path, error, rawKey));
    // A store starts ahead of its first key, so MoveNext has to succeed before GetPublicKey is
    // called.
    if (!store || !store->MoveNext())
        return VString();
    std::unique_ptr<PublicKey> key(store->GetPublicKey());
    if (!key)
        return VString();
    VStringI text;
    key->GetFingerprint(&text, kind);
    return VString(text.GetString());
}

}  // namespace SSH2
