#include "ssh/keyfiles/own_ssh2_private_key.h"

#include <algorithm>
#include <cstring>

#include "foundation/containers/buffer.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/keyfiles/private_key_file_common.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

const char kCapi[] = "::capi";

VReportMessageParams CipherUnsupported(const char* name)
{
    VReportMessageParams error = MakeSshError(kErrCipherUnsupported);
    error.AddArgument(name);
    return error;
}

// The cipher keyed from the passphrase with a zero IV.
Cipher* KeyedCipher(const char* name, const wchar_t* passphrase, bool encrypt)
{
    std::unique_ptr<Cipher> cipher(CreateCipher(name));
    if (!cipher)
        return nullptr;
    VWipedBytes key(cipher->GetKeySize() + 1);
    VWipedBytes iv(cipher->GetIVSize() + 1);
    memset(iv.data(), 0, iv.size());
    if (!TarnwickPrivateKeyFile::DeriveKey(passphrase, key.data(), cipher->GetKeySize()))
        return nullptr;
    if (!(encrypt ? cipher->InitEncrypt(iv.data(), key.data()) : cipher->InitDecrypt(iv.data(), key.data())))
        return nullptr;
    return cipher.release();
}

}  // namespace

TarnwickPrivateKeyFile::TarnwickPrivateKeyFile()
    : m_blobStart(0), m_blobLength(0), m_signedEnd(0), m_partStart(0), m_partLength(0), m_signatureStart(0)
{
}

TarnwickPrivateKeyFile::~TarnwickPrivateKeyFile() {}

bool TarnwickPrivateKeyFile::DeriveKey(const wchar_t* passphrase, unsigned char* key, unsigned length)
{
    return DeriveDigestChainKey("sha1", NarrowPassphrase(passphrase), key, length);
}

bool TarnwickPrivateKeyFile::IsEncrypted()
{
    if (m_decrypted)
        return false;
    return m_cipherName != "none" && m_cipherName != kCapi;
}

void TarnwickPrivateKeyFile::Open(const unsigned char* data, uint32_t length)
{
    m_body.reset(ReadArmoredBody(data, length));
    if (!m_body)
        return;
    m_body->SetSecure(true);  // the private part is plain under "none"
    if (!ParseBody()) {
        m_body.reset();
        m_error = MakeSshError(kErrFileFormatIncorrect);
    }
}

bool TarnwickPrivateKeyFile::ParseBody()
{
    SSHPacket& body = *m_body;
    SSHPacketNoThrowGuard guard(body);
    uint32_t version, length;
    if (!body.GetUInt32(version) || version != 1 || !body.GetUInt32(length) ||
        length > uint32_t(body.GetRemaining()))
        return false;
    m_blobStart = body.GetReadPosition();
    m_blobLength = int32_t(length);
    body.Advance(int32_t(length));
    if (!body.GetString(m_cipherName))
        return false;
    m_signedEnd = body.GetReadPosition();
    if (!body.GetUInt32(length) || length > uint32_t(body.GetRemaining()))
        return false;
    m_partStart = body.GetReadPosition();
    m_partLength = int32_t(length);
    body.Advance(int32_t(length));
    m_signatureStart = body.GetReadPosition();
    body.SetReadPosition(0);

    SSHPacket blob(body.GetPointerAt(m_blobStart), m_blobLength);
    SSHPacketNoThrowGuard blobGuard(blob);
    if (!blob.GetString(m_typeName))
        m_typeName = "x509v3-sign-rsa";
    return true;
}

PublicKey* TarnwickPrivateKeyFile::GetPublicKey()
{
    if (!HasCurrentKey()) {
        m_error = MakeSshError(kErrKeyStoreState);
        return nullptr;
    }
    if (!m_body)
        return nullptr;
    PublicKey* key = CreatePublicKey(m_typeName.GetString());
    if (!key) {
        m_error = MakeSshError(kErrKeyFileInternal);
        return nullptr;
    }
    CopyAttributesTo(key);
    SSHPacket blob(m_body->GetPointerAt(m_blobStart), m_blobLength);
    if (!key->LoadBlob(blob)) {
        m_error = *key->GetLastError();
        delete key;
        return nullptr;
    }
    return key;
}

bool TarnwickPrivateKeyFile::Decrypt(const wchar_t* passphrase)
{
    const bool unencrypted = m_cipherName == "none" || m_cipherName == kCapi;
    if (unencrypted && passphrase && *passphrase) {
        m_error = MakeSshError(kErrWrongPassphrase);
        return false;
    }
    if (m_cipherName == kCapi) {
        m_error = CipherUnsupported(kCapi);
        return false;
    }
    std::unique_ptr<Cipher> cipher(KeyedCipher(m_cipherName.GetString(), passphrase, false));
    if (!cipher) {
        m_error = CipherUnsupported(m_cipherName.GetString());
        return false;
    }
    if (m_partLength % cipher->GetBlockSize() != 0) {
        m_error = MakeSshError(kErrKeyDataCorrupt);
        return false;
    }
    std::unique_ptr<SSHPacket> plain(new SSHPacket(std::max(m_partLength, 1), true));
    if (m_partLength && !cipher->DecryptBlocks(plain->WritePointer(), m_body->GetPointerAt(m_partStart),
                                               unsigned(m_partLength))) {
        m_error = cipher->GetLastError();
        return false;
    }
    plain->SetLength(m_partLength);

    std::unique_ptr<PublicKey> verifier(GetPublicKey());
    if (!verifier) {
        m_error = MakeSshError(kErrKeyDataCorrupt);
        return false;
    }
    SSHPacket signature(m_body->GetPointerAt(m_signatureStart), m_body->GetLength() - m_signatureStart);
    bool verified = verifier->BeginVerify() && verifier->Update(m_body->GetPointerAt(0), uint32_t(m_signedEnd)) &&
                    verifier->UpdateUInt32(uint32_t(m_partLength)) &&
                    verifier->Update(plain->GetPointerAt(0), uint32_t(m_partLength)) && verifier->Verify(signature);
    m_body->SetReadPosition(0);
    if (!verified) {
        m_error = MakeSshError(m_cipherName == "none" ? kErrKeyDataCorrupt : kErrWrongPassphrase);
        return false;
    }
    m_decrypted = std::move(plain);
    return true;
}

PrivateKey* TarnwickPrivateKeyFile::GetPrivateKey(const wchar_t* passphrase)
{
    if (!HasCurrentKey()) {
        m_error = MakeSshError(kErrKeyStoreState);
        return nullptr;
    }
    if (!m_body)
        return nullptr;
    if (!m_decrypted && !Decrypt(passphrase))
        return nullptr;

    PrivateKey* key = CreatePrivateKey(m_typeName.GetString());
    if (!key) {
        m_error = MakeSshError(kErrKeyTypeUnsupported);
        m_error.AddArgument(m_typeName.GetString());
        return nullptr;
    }
    CopyAttributesTo(key);
    SSHPacket privatePart(m_decrypted->GetPointerAt(0), m_decrypted->GetLength());
    privatePart.SetSecure(true);
    SSHPacket blob(m_body->GetPointerAt(m_blobStart), m_blobLength);
    if (!key->LoadOwnFormat(privatePart, blob)) {
        m_error = *key->GetLastError();
        delete key;
        return nullptr;
    }
    if (key->GetPublicKey())
        CopyAttributesTo(key->GetPublicKey());
    return key;
}

bool TarnwickPrivateKeyFile::SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipherName)
{
    if (!key || !key->GetPublicKey() || !key->GetPublicKey()->GetBlob())
        return false;
    const bool capi = cipherName && strcmp(cipherName, kCapi) == 0;
    VString cipher = cipherName && *cipherName ? cipherName : "aes128-cbc";
    if ((!passphrase || !*passphrase) && !capi)
        cipher = "none";

    SSHPacket* blob = key->GetPublicKey()->GetBlob();
    SSHPacket body(blob->GetLength() + 4096, true);
    body.PutUInt32(1);
    body.PutPacketAsString(*blob);
    body.PutString(cipher);

    std::unique_ptr<Cipher> encryptor;
    unsigned block = 8;
    if (!capi) {
        encryptor.reset(KeyedCipher(cipher.GetString(), passphrase, true));
        if (!encryptor) {
            m_error = CipherUnsupported(cipher.GetString());
            return false;
        }
        block = encryptor->GetBlockSize();
    }
    if (!key->BeginSignature() || !key->Update(body.GetPointerAt(0), uint32_t(body.GetLength()))) {
        m_error = *key->GetLastError();
        return false;
    }
    if (capi) {
        m_error = CipherUnsupported(kCapi);
        return false;
    }

    SSHPacket* own = key->GetOwnFormatBlob();
    if (!own) {
        m_error = *key->GetLastError();
        return false;
    }
    // The stated length bounds the data from above; the bytes after the
    // data are zero, as is the padding.
    const unsigned data = std::max(unsigned(key->GetBlobSizeHint()), unsigned(own->GetLength()));
    unsigned pad = block - data % block;
    if (pad < 4)
        pad += block;
    const unsigned total = data + pad;
    VWipedBytes plain(total);
    memset(plain.data(), 0, total);
    memcpy(plain.data(), own->GetPointerAt(0), size_t(own->GetLength()));

    body.PutUInt32(total);
    body.Reserve(int32_t(total));
    if (!encryptor->EncryptBlocks(body.WritePointer(), plain.data(), total)) {
        m_error = encryptor->GetLastError();
        return false;
    }
    body.SetLength(body.GetLength() + int32_t(total));
    if (!key->UpdateUInt32(total) || !key->Update(plain.data(), total) || !key->Sign(body)) {
        m_error = *key->GetLastError();
        return false;
    }
    return SaveText(GetPath().GetString(), body.GetPointerAt(0), body.GetLength());
}

KeyStore* ReadTarnwickPrivateKeyFile(const char* path, const unsigned char* data, uint32_t length, bool,
                                     VReportMessageParams&)
{
    SkipUtf8Mark(data, length);
    VString first;
    if (!ReadKeyFileLine(data, length, first))
        return nullptr;
    VUnknownPointer<TarnwickPrivateKeyFile> store(new TarnwickPrivateKeyFile());
    if (first != store->GetBeginLine())
        return nullptr;
    store->SetPath(path);
    store->Open(data, length);
    return store.Detach();
}

KeyStore* NewTarnwickPrivateKeyFile(const char* path)
{
    TarnwickPrivateKeyFile* store = new TarnwickPrivateKeyFile();
    store->SetPath(path);
    return store;
}

}  // namespace SSH2
