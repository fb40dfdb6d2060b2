#include "ssh/transport/client_transport.h"

#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/text/istring.h"
#include "foundation/files/path_macros.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/tokenize.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

const uint32_t kNotConnected = 107;

VString JoinNames(const VArray<VString>& names)
{
    VString list;
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        if (i)
            list += ",";
        list += names[i];
    }
    return list;
}

// Lists saved before SHA-2 RSA signatures name "ssh-rsa" alone: its SHA-2
// forms go where the user put RSA, in front of it.
void AddRsaSha2Names(VArray<VString>& names)
{
    int at = -1;
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        if (IsRsaSha2Algorithm(names[i].GetString()))
            return;
        if (at < 0 && names[i] == "ssh-rsa")
            at = (int)i;
    }
    if (at < 0)
        return;
    names.InsertAt((unsigned)at, VString("rsa-sha2-256"));
    names.InsertAt((unsigned)at, VString("rsa-sha2-512"));
}

// Every algorithm of a known key's type to the front, in their order.
void MoveKeyTypeFirst(VArray<VString>& names, const char* keyType)
{
    VArray<VString> moved;
    for (unsigned i = 0; i < names.GetCount();) {
        if (strcmp(KeyTypeOfAlgorithm(names[i].GetString()), keyType) == 0) {
            moved.Add(names[i]);
            names.RemoveAt(i);
        } else {
            ++i;
        }
    }
    for (unsigned i = moved.GetCount(); i-- > 0;)
        names.InsertAt(0, moved[i]);
}

VString PeerAddressText(ITransport* transport)
{
    VUnknownPointer<IInternetAddress> address;
    if (transport->GetPeerAddress(address.Receive()) != 0 || !address)
        return VString();
    return address->ToText(false);
}

}  // namespace

struct ClientTransport::HostKeyCheck {
    // Declared in the order they must go in reverse: the prompt first.
    VUnknownPointer<IHostKeyDatabase> database;
    std::unique_ptr<PublicKey> key;
    VUnknownPointer<IHostKeyUI> prompt;
    bool canSave = false;
    int found = 0;
    VString address;
    VString host;
    uint16_t port = 0;
};

ITransport* CreateClientTransport(VCriticalSection* lock)
{
    return new ClientTransport(lock);
}

ClientTransport::ClientTransport(VCriticalSection* lock)
    : VUnknown<Interface::ClientTransport>(lock), m_userAuthRequested(false)
{
}

ClientTransport::~ClientTransport() = default;

void ClientTransport::SetHostKeyVerifier(IUnknown* verifier)
{
    ScopedLock guard(m_lock);
    m_verifier = AddRefPointer(verifier);
}

IUnknown* ClientTransport::GetHostKeyVerifier()
{
    return CopyUnderLock(m_lock, m_verifier).Detach();
}

void ClientTransport::ConnectEnd()
{
    VUnknownPointer<ITransportSink> sink;
    VUnknownPointer<ITransportConfig> config;
    VUnknownPointer<ISocket> socket;
    {
        ScopedLock guard(m_lock);
        sink = m_sink;
        config = m_config;
        socket = m_socket;
    }
    if (sink) {
        sink->OnStateChange(ITransportSink::kStateConnecting);
        sink.Reset();
    }
    VString host;
    uint16_t port = 22;
    if (config) {
        config->GetHostAndPort(&host, &port);
        config.Reset();
    }
    Log(1, "Connecting to %1!hs! ...", FormatHostPortNumber(host.GetString(), port).GetString());
    if (socket)
        socket->ConnectByName(0, host.GetString(), port, this);
}

bool ClientTransport::PreIdentLine(const char* line)
{
    Log(1, "PRE-IDENT: %1!hs!", line);
    return true;
}

bool ClientTransport::IsServiceAllowed(const char* name)
{
    return name && !strcmp(name, "ssh-userauth");
}

void ClientTransport::RequestUserAuth()
{
    VUnknownPointer<ITransportSink> sink;
    {
        ScopedLock guard(m_lock);
        if (m_userAuthRequested || m_service)
            return;
        m_userAuthRequested = true;
        sink = m_sink;
    }
    SSHPacket* packet = new SSHPacket(128, false);
    packet->BeginMessage(SSH_MSG_SERVICE_REQUEST);
    packet->PutCString("ssh-userauth");
    SendPacket(packet);
    Log(1, "SEND: SERVICE_REQUEST[%1!hs!]", "ssh-userauth");
    if (sink)
        sink->OnStateChange(ITransportSink::kStateUserAuth);
}

void ClientTransport::BuildHostKeyAlgorithmList(VString* list)
{
    VUnknownPointer<ITransportConfig> config = CopyUnderLock(m_lock, m_config);
    if (!config)
        return;
    VString configured;
    config->GetHostKeyAlgorithms(&configured);
    VArray<VString> names;
    SplitString(configured.GetString(), names, ',');
    AddRsaSha2Names(names);
    if (config->PreferKnownHostKeys()) {
        VString folders, host;
        uint16_t port = 0;
        config->GetHostKeyDatabaseLocations(&folders);
        config->GetHostAndPort(&host, &port);
        VString address = PeerAddressText(this);
        VArray<VString> folderList;
        SplitString(folders.GetString(), folderList, ';');
        for (unsigned f = 0; f < folderList.GetCount(); ++f) {
            if (folderList[f].IsEmpty())
                continue;
            VString path = ExpandPathMacros(folderList[f], nullptr, nullptr, nullptr, 0);
            VUnknownPointer<IHostKeyDatabase> database(CreateHostKeyDatabase(path.GetString()));
            if (!database)
                continue;
            if (database->Load(host.GetString(), address.GetString(), port, false) > 0) {
                database->First();
                do {
                    unsigned char* data = nullptr;
                    uint32_t size = 0;
                    int handle = -1;
                    if (!database->GetEntryFileInfo(&data, &size, &handle))
                        continue;
                    VUnknownPointer<IBuffer> copy(new VBasicBuffer(data, size));
                    database->ReleaseEntryFileInfo(data, handle);
                    VReportMessageParams error;
                    VUnknownPointer<KeyStore> store(OpenKeyData(copy, error, false));
                    copy.Reset();
                    std::unique_ptr<PublicKey> key(store ? store->GetPublicKey() : nullptr);
                    if (key)
                        MoveKeyTypeFirst(names, key->GetTypeName());
                } while (database->Next());
            }
        }
    }
    configured = JoinNames(names);
    config.Reset();
    VStringI reduced;
    FilterImplementedHostKeys(configured.GetString(), &reduced);
    bool allowNull;
    {
        ScopedLock guard(m_lock);
        allowNull = m_nullHostKey;
    }
    if (allowNull) {
        *list = reduced;
        return;
    }
    VArray<VString> offered;
    SplitString(reduced.GetString(), offered, ',');
    for (unsigned i = offered.GetCount(); i-- > 0;)
        if (offered[i] == "null" || offered[i].IsEmpty())
            offered.RemoveAt(i);
    *list = JoinNames(offered);
}

bool ClientTransport::NegotiateKexInit(SSHPacket* packet)
{
    VString ownHostKeys;
    BuildHostKeyAlgorithmList(&ownHostKeys);
    VUnknownPointer<IKexMethod> method;
    bool ok;
    {
        ScopedLock guard(m_lock);
        m_negotiation.SetServerRole(false);
        VString ciphersFirst, ciphersSecond, macsFirst, macsSecond, compFirst, compSecond;
        int level = 5;
        if (m_config) {
            m_config->GetCipherAlgorithms(&ciphersFirst, &ciphersSecond);
            m_config->GetMacAlgorithms(&macsFirst, &macsSecond);
            m_config->GetCompressionAlgorithms(&compFirst, &compSecond, &level);
        }
        VStringI cipherCs, cipherSc, macCs, macSc, compCs, compSc;
        FilterImplementedCiphers(ciphersSecond.GetString(), &cipherCs);
        FilterImplementedCiphers(ciphersFirst.GetString(), &cipherSc);
        FilterImplementedMacs(macsSecond.GetString(), &macCs);
        FilterImplementedMacs(macsFirst.GetString(), &macSc);
        FilterImplementedCompression(compSecond.GetString(), &compCs);
        FilterImplementedCompression(compFirst.GetString(), &compSc);
        if (!m_negotiation.ReadKex(*packet, m_kexList.GetString()))
            return false;
        VString kexName = m_negotiation.GetKex();
        bool allowNull = false;
        if (!kexName.IsEmpty()) {
            guard.Unlock();
            method = CreateKexMethod(kexName.GetString(), this);
            guard.Lock();
            allowNull = method && method->AllowsNullHostKey();
        }
        ok = m_negotiation.ReadHostKey(*packet, ownHostKeys.GetString(), allowNull) &&
             m_negotiation.ReadCipherClientToServer(*packet, cipherCs.GetString()) &&
             m_negotiation.ReadCipherServerToClient(*packet, cipherSc.GetString()) &&
             m_negotiation.ReadMacClientToServer(*packet, macCs.GetString()) &&
             m_negotiation.ReadMacServerToClient(*packet, macSc.GetString()) &&
             m_negotiation.ReadCompressionClientToServer(*packet, compCs.GetString()) &&
             m_negotiation.ReadCompressionServerToClient(*packet, compSc.GetString());
        if (ok && m_negotiation.IsComplete()) {
            if (!method) {
                ok = false;
            } else {
                VUnknownPointer<IKexMethod> old = std::move(m_kex);
                m_kex = std::move(method);
                m_kex->SetServerKexInit(packet);
                m_kex->SetClientKexInit(m_ownKexInit);
                m_kex->SetServerVersion(m_peerIdentification.GetString());
                m_kex->SetClientVersion(m_ownIdentification.GetString());
                if (old) {
                    guard.Unlock();
                    old.Reset();
                    guard.Lock();
                }
            }
        }
    }
    return ok;
}

// ---- Host-key check

void ClientTransport::DropCheck()
{
    std::unique_ptr<HostKeyCheck> check;
    {
        ScopedLock guard(m_lock);
        check = std::move(m_check);
    }
}

void ClientTransport::RejectThroughMethod()
{
    if (VUnknownPointer<IKexMethod> method = CopyUnderLock(m_lock, m_kex))
        method->RejectHostKey();
}

void ClientTransport::OnHostKeyReceived(PublicKey* key)
{
    VStringI sha2, sha2Base64, sha1, md5;
    key->GetFingerprint(&md5, kFingerprintMd5);
    key->GetFingerprint(&sha1, kFingerprintSha1);
    key->GetFingerprint(&sha2, kFingerprintSha256);
    key->GetFingerprint(&sha2Base64, kFingerprintSha256Base64);
    bool withMd5 = !md5.IsEmpty();
    const char* md5Prefix = withMd5 ? "MD5 hash: " : "";
    Log(1, "RECV: Remote Hostkey (SHA-2 hash): %1", sha2.GetString());
    Log(1, "RECV: Remote Hostkey (SHA-1 hash): %1", sha1.GetString());
    if (withMd5)
        Log(1, "RECV: Remote Hostkey (MD5 hash): %1", md5.GetString());

    VUnknownPointer<IInternetAddress> peer;
    uint32_t peerStatus = GetPeerAddress(peer.Receive());
    VUnknownPointer<ITransportConfig> config = AddRefPointer(GetConfig());
    if (peerStatus == kNotConnected || !config) {
        peer.Reset();
        RejectThroughMethod();
        return;
    }
    std::unique_ptr<HostKeyCheck> check(new HostKeyCheck);
    {
        ScopedLock guard(m_lock);
        IHostKeyVerifier* verifier = QueryHeldInterface<IHostKeyVerifier>(m_verifier, IID_IHostKeyVerifier);
        check->prompt = verifier ? verifier->GetHostKeyUI() : nullptr;
    }
    check->key.reset(DuplicatePublicKey(key));
    if (peer) {
        check->address = peer->ToText(false);
        peer.Reset();
    }
    config->GetHostAndPort(&check->host, &check->port);
    VString folders;
    config->GetHostKeyDatabaseLocations(&folders);
    config->BeforeHostKeySearch();
    config.Reset();

    VArray<VString> folderList;
    SplitString(folders.GetString(), folderList, ';');
    VArray<VString> nonEmpty;
    for (unsigned i = 0; i < folderList.GetCount(); ++i)
        if (!folderList[i].IsEmpty())
            nonEmpty.Add(folderList[i]);

    uint32_t code = 0;
    for (unsigned f = 0; f < nonEmpty.GetCount(); ++f) {
        VString path = ExpandPathMacros(nonEmpty[f], nullptr, nullptr, nullptr, 0);
        if (path == nonEmpty[f])
            Log(2, "SEARCH: %1", nonEmpty[f].GetString());
        else
            Log(2, "SEARCH: %1 (%2)", nonEmpty[f].GetString(), path.GetString());
        check->database = CreateHostKeyDatabase(path.GetString());
        check->found = check->database->Load(check->host.GetString(), check->address.GetString(), check->port,
                                             false);
        Log(2, "SEARCH: %1!d! entries found for host", check->found);
        if (check->found <= 0)
            continue;
        bool matched = false;
        check->database->First();
        do {
            if (check->database->FindKey(check->key.get())) {
                matched = true;
                break;
            }
        } while (check->database->Next());
        if (matched) {
            Log(2, "SEARCH: hostkey was matched in database.");
            {
                ScopedLock guard(m_lock);
                m_check = std::move(check);
            }
            AcceptHostKey();
            return;
        }
        Log(2, "SEARCH: No entries for host contained matching key.");
        if (f + 1 < nonEmpty.GetCount()) {
            Log(2, "HOSTKEY-SEARCH: can't save to common database");
            code = kWarnHostKeyCommonDatabase;
            check->canSave = false;
            break;
        }
    }
    if (!code) {
        if (check->found < 0 && check->prompt && check->database)
            check->prompt->ReportError(check->database->GetLastError());
        check->canSave = check->database != nullptr;
        bool noAddress = check->address.IsEmpty();
        if (check->found <= 0) {
            code = noAddress ? kWarnHostKeyNewNoAddress : kWarnHostKeyNew;
            check->canSave = check->canSave && check->found == 0;
        } else if (check->found == 1) {
            code = noAddress ? kWarnHostKeyChangedNoAddress : kWarnHostKeyChanged;
        } else {
            code = kWarnHostKeySeveral;
            check->canSave = false;
        }
    }
    VReportMessageParams message = MakeSshError(code);
    message.AddArgument(check->host.GetString());
    message.AddArgument(check->address.IsEmpty() ? "firewall" : check->address.GetString());
    message.AddFormattedArgument("%1!u!", check->port);
    message.AddArgument(sha1.GetString());
    message.AddArgument(md5Prefix);
    message.AddArgument(withMd5 ? md5.GetString() : "");
    message.AddArgument(sha2.GetString());
    VString description;
    key->AppendWeakKeyWarning(description);
    message.AddArgument(description.GetString());
    // The form OpenSSH's ssh-keygen -l and its own question show.
    message.AddArgument(sha2Base64.GetString());

    VUnknownPointer<IHostKeyUI> prompt = check->prompt;
    bool canSave = check->canSave;
    {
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

void ClientTransport::AcceptHostKey()
{
    DropCheck();
    if (VUnknownPointer<IKexMethod> method = CopyUnderLock(m_lock, m_kex))
        method->SendNewKeys();
}

void ClientTransport::AcceptAndSaveHostKey()
{
    HostKeyCheck* check;  // still owned by m_check
    {
        ScopedLock guard(m_lock);
        check = m_check.get();
    }
    if (check && check->canSave && check->database) {
        bool ok;
        if (check->found == 1) {
            check->database->First();
            ok = check->database->ReplaceEntryKey(check->key.get());
        } else {
            ok = check->database->AddKey(check->key.get(), check->host.GetString(), check->address.GetString(),
                                         check->port, false);
        }
        if (!ok && check->prompt)
            check->prompt->ReportError(check->database->GetLastError());
    }
    AcceptHostKey();
}

void ClientTransport::RejectHostKey()
{
    RejectThroughMethod();
    DropCheck();
}

}  // namespace SSH2
