#include "ssh/transport/fixed_key_test_kex.h"

#include <memory>

#include "foundation/containers/varray.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/tokenize.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/keys/key_model.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

const char kFixedKeyTestKexName[] = "fixed-key-test@tarnwick.example";

namespace {

// The public half of an Ed25519 key made for this purpose only.
const unsigned char kHostKeyBlob[] = {
    0x00, 0x00, 0x00, 0x0b, 's', 's', 'h', '-', 'e', 'd', '2', '5', '5', '1', '9',
    0x00, 0x00, 0x00, 0x20, 0x3b, 0x6a, 0x27, 0xbc, 0xce, 0xb6, 0xa4, 0x2d, 0x62, 0xa3, 0xa8, 0xd0,
    0x2a, 0x6f, 0x0d, 0x73, 0x65, 0x32, 0x15, 0x77, 0x1d, 0xe2, 0x43, 0xa6, 0x3a, 0xc0, 0x48, 0xa1,
    0x8b, 0x59, 0xda, 0x29};
const unsigned char kSecret[] = {0x01};
const unsigned char kExchangeHash[20] = {0x5a};

class FixedKeyTestKex : public DiffieHellmanGroup1 {
protected:
    void SetGroup() override {}
    // The server speaks first: its reply ends the exchange.
    void SendFirstMessage() override {}
    void HandleInit(SSHPacket* packet) override { packet->SkipToEnd(); }
    void HandleReply(SSHPacket* packet) override
    {
        packet->SkipToEnd();
        std::unique_ptr<PublicKey> key(CreatePublicKey("ssh-ed25519"));
        SSHPacket blob(kHostKeyBlob, sizeof kHostKeyBlob);
        if (!key || !key->LoadBlob(blob)) {
            Fail(kDisconnectHostKeyNotVerifiable, kErrHostKeyUnusable);
            return;
        }
        PublicKey* received = key.get();
        {
            ScopedLock guard(m_lock);
            m_hostKey = std::move(key);
            SetSharedSecret(kSecret, sizeof kSecret);
            VUnknownPointer<SSHPacket> hash(new SSHPacket(sizeof kExchangeHash, false));
            hash->PutRawBytes(kExchangeHash, sizeof kExchangeHash);
            m_exchangeHash = std::move(hash);
        }
        m_transport->KexComplete();
        m_transport->OnHostKeyReceived(received);
    }
};

IKexMethod* CreateFixedKeyTestKex(IKexTransport* transport, const char*)
{
    FixedKeyTestKex* method = new FixedKeyTestKex();
    method->SetTransport(transport);
    return method;
}

bool IsRegistered()
{
    VUnknownPointer<IKexMethod> probe(CreateKexMethod(kFixedKeyTestKexName, nullptr));
    return probe != nullptr;
}

}  // namespace

void EnableFixedKeyTestKex()
{
    if (!IsRegistered())
        RegisterKexMethod(kFixedKeyTestKexName, CreateFixedKeyTestKex);
}

VString KeepFixedKeyTestKex(const VString& configured, const VString& implemented)
{
    VArray<VString> names;
    SplitString(configured.GetString(), names, ',');
    bool listed = false;
    for (const VString& name : names)
        listed = listed || name == kFixedKeyTestKexName;
    if (!listed || !IsRegistered())
        return implemented;
    VArray<VString> kept;
    SplitString(implemented.GetString(), kept, ',');
    VString result;
    unsigned next = 0;
    for (const VString& name : names) {
        bool take = name == kFixedKeyTestKexName;
        if (!take && next < kept.GetCount() && kept[next] == name) {
            take = true;
            next++;
        }
        if (!take)
            continue;
        if (!result.IsEmpty())
            result += ',';
        result += name;
    }
    return result;
}

}  // namespace SSH2
