#include "ssh/keyfiles/openssh_v1_private_key.h"

#include <cstring>

#include "foundation/containers/buffer.h"
#include "foundation/text/istring.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/vfile.h"
#include "ssh/keyfiles/bcrypt_pbkdf.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/keyfiles/private_key_file_common.h"
#include "ssh/library_settings.h"
#include "ssh/keys/key_base.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

const char kMagic[] = "openssh-key-v1";  // followed by a zero byte
const int kMagicLength = 14;
const unsigned kDefaultRounds = 16;
const unsigned kSaltLength = 16;

// The cipher by name, keyed from bcrypt_pbkdf; null when the cipher is
// unknown or the derivation refuses its inputs.
Cipher* KeyedCipher(const VString& name, const VString& passphrase, const VString& salt, uint32_t rounds,
                    bool encrypt)
{
    std::unique_ptr<Cipher> cipher(CreateCipher(name.GetString()));
    if (!cipher)
        return nullptr;
    const unsigned keySize = cipher->GetKeySize();
    const unsigned ivSize = cipher->GetIVSize();
    VWipedBytes material(keySize + ivSize);
    if (!BcryptPbkdf(passphrase.GetString(), size_t(passphrase.GetLength()), salt.GetString(),
                     size_t(salt.GetLength()), rounds, material.data(), material.size()))
        return nullptr;
    const unsigned char* key = material.data();
    const unsigned char* iv = material.data() + keySize;
    if (!(encrypt ? cipher->InitEncrypt(iv, key) : cipher->InitDecrypt(iv, key)))
        return nullptr;
    return cipher.release();
}

}  // namespace

OpenSSHPrivateKeyFileV1::OpenSSHPrivateKeyFileV1() : m_kdfRounds(0)
{
    SetAttribute("Format", "openssh-key-v1");
}

OpenSSHPrivateKeyFileV1::~OpenSSHPrivateKeyFileV1() {}

void OpenSSHPrivateKeyFileV1::Open(const char* path, const unsigned char* data, uint32_t length)
{
    m_body.reset(ReadArmoredBody(data, length));
    if (!m_body)
        return;
    m_body->SetSecure(true);  // the plain section when the cipher is "none"
    if (!ParseBody()) {
        m_body.reset();
        if (!m_error.GetCode())
            m_error = MakeSshError(kErrFileFormatIncorrect);
        return;
    }
    // The file's own public key decides; a companion only adds its comment.
    std::unique_ptr<PublicKey> companion(ReadCompanionPublicKey(path));
    if (!companion)
        return;
    if (!companion->Equals(m_publicKey.get())) {
        ReportForeignCompanion(path);
        return;
    }
    TakeCompanionAttributes(companion.get(), this);
    m_publicKey = std::move(companion);
}

bool OpenSSHPrivateKeyFileV1::ParseBody()
{
    SSHPacket& body = *m_body;
    SSHPacketNoThrowGuard guard(body);
    if (body.GetLength() < kMagicLength + 1 ||
        VString(reinterpret_cast<const char*>(body.GetPointerAt(0)), kMagicLength, kStringNormal)
                .CompareNoCase(kMagic) != 0)
        return false;
    body.SetReadPosition(kMagicLength + 1);

    SSHPacket options;
    uint32_t keyCount;
    if (!body.GetString(m_cipherName) || !body.GetString(m_kdfName) || !body.GetStringAsPacket(options))
        return false;
    if (options.GetLength() != 0) {
        SSHPacketNoThrowGuard optionsGuard(options);
        if (!options.GetString(m_kdfSalt) || !options.GetUInt32(m_kdfRounds))
            return false;
    }
    // Refused before any work: a damaged count would run for days.
    if (m_kdfRounds > GetKeyFileRoundsLimit()) {
        m_error = MakeSshError(kErrKdfRoundsTooMany);
        m_error.AddFormattedArgument("%1!u!", m_kdfRounds);
        m_error.AddFormattedArgument("%1!u!", GetKeyFileRoundsLimit());
        return false;
    }
    if (!body.GetUInt32(keyCount))
        return false;

    SSHPacket blob;
    if (!body.GetStringAsPacket(blob))
        return false;
    VString blobType;
    {
        SSHPacketNoThrowGuard blobGuard(blob);
        if (!blob.GetString(blobType))
            return false;
        blob.SetReadPosition(0);
    }
    m_keyType = blobType;
    std::unique_ptr<PublicKey> key(CreatePublicKey(m_keyType.GetString()));
    if (!key) {
        m_error = MakeSshError(kErrKeyTypeUnsupported);
        m_error.AddArgument(m_keyType.GetString());
        return false;
    }
    CopyAttributesTo(key.get());
    if (!key->LoadBlob(blob)) {
        m_error = *key->GetLastError();
        return false;
    }
    m_publicKey = std::move(key);

    if (m_cipherName.CompareNoCase("none") == 0) {
        SSHPacket section;
        if (!body.GetStringAsPacket(section))
            return false;
        m_section.reset(new SSHPacket(section.GetLength() + 4, true));
        m_section->PutUInt32(uint32_t(section.GetLength()));
        m_section->PutRawBytes(section.GetReadPointer(), section.GetLength());
    }
    return true;
}

bool OpenSSHPrivateKeyFileV1::DecryptSection(const wchar_t* passphrase)
{
    SSHPacket& body = *m_body;
    const int32_t position = body.GetReadPosition();
    auto fail = [&]() {
        body.SetReadPosition(position);
        m_section.reset();
        m_error = MakeSshError(kErrWrongPassphrase);
        return false;
    };

    if (std::unique_ptr<Cipher>(CreateCipher(m_cipherName.GetString())) == nullptr) {
        // Named, so that nobody retypes a right passphrase.
        m_error = MakeSshError(kErrCipherUnsupported);
        m_error.AddArgument(m_cipherName.GetString());
        return false;
    }
    std::unique_ptr<Cipher> cipher(
        KeyedCipher(m_cipherName, NarrowPassphrase(passphrase), m_kdfSalt, m_kdfRounds, false));
    if (!cipher)
        return fail();
    SSHPacketNoThrowGuard guard(body);
    uint32_t length;
    if (!body.GetUInt32(length) || length > uint32_t(body.GetRemaining()) || length == 0 ||
        length % cipher->GetBlockSize() != 0)
        return fail();
    m_section.reset(new SSHPacket(int32_t(length) + 4, true));
    m_section->PutUInt32(length);
    if (!cipher->DecryptBlocks(m_section->WritePointer(), body.GetReadPointer(), length))
        return fail();
    m_section->SetLength(int32_t(length) + 4);

    bool checked;
    {
        SSHPacket reader(m_section->GetPointerAt(0), m_section->GetLength());
        SSHPacketNoThrowGuard readerGuard(reader);
        uint32_t skip, check1, check2;
        checked = reader.GetUInt32(skip) && reader.GetUInt32(check1) && reader.GetUInt32(check2) &&
                  check1 == check2;
    }
    if (!checked)
        return fail();
    body.SetReadPosition(position);
    return true;
}

PrivateKey* OpenSSHPrivateKeyFileV1::GetPrivateKey(const wchar_t* passphrase)
{
    if (!m_body || !m_publicKey) {
        m_error = MakeSshError(kErrFileFormatIncorrect);
        return nullptr;
    }
    if (!m_section && !DecryptSection(passphrase))
        return nullptr;

    PrivateKey* key = CreatePrivateKey(m_keyType.GetString());
    if (!key) {
        m_error = MakeSshError(kErrKeyTypeUnsupported);
        m_error.AddArgument(m_keyType.GetString());
        return nullptr;
    }
    if (!SectionHoldsPublicKey()) {
        // A public key changed outside the encrypted section; signatures
        // would verify only against the original.
        m_error = MakeSshError(kErrKeyDataCorrupt);
        delete key;
        return nullptr;
    }
    CopyAttributesTo(key);
    SSHPacket section(m_section->GetPointerAt(0), m_section->GetLength());
    section.SetSecure(true);
    if (!key->LoadOpenSSHv1(section, m_publicKey.get())) {
        m_error = MakeSshError(kErrFileFormatIncorrect);
        delete key;
        return nullptr;
    }
    return key;
}

bool OpenSSHPrivateKeyFileV1::SectionHoldsPublicKey()
{
    // The section: its length, two check words, then the private blob,
    // which begins with the public half.
    const int32_t blobStart = 12;
    if (m_section->GetLength() <= blobStart)
        return false;
    SSHPacket blob(m_section->GetPointerAt(blobStart), m_section->GetLength() - blobStart);
    blob.SetSecure(true);
    std::unique_ptr<PublicKey> inner(CreatePublicKey(m_keyType.GetString()));
    VReportMessageParams ignored;
    return inner && LoadPublicHalfOfPrivateBlob(*inner, blob, ignored) && inner->Equals(m_publicKey.get());
}

bool OpenSSHPrivateKeyFileV1::CheckPassphrase(const wchar_t* passphrase)
{
    PrivateKey* key = GetPrivateKey(passphrase);
    delete key;
    return key != nullptr;
}

PublicKey* OpenSSHPrivateKeyFileV1::GetPublicKey()
{
    return m_publicKey ? DuplicatePublicKey(m_publicKey.get()) : nullptr;
}

bool OpenSSHPrivateKeyFileV1::SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipherName)
{
    if (!key || !key->GetPublicKey() || !key->GetPublicKey()->GetBlob())
        return false;
    SSHPacket* privateBlob = key->GetPrivateBlob();
    if (!privateBlob) {
        m_error = *key->GetLastError();
        return false;
    }

    const VString pass = NarrowPassphrase(passphrase);
    VString cipher = "none";
    if (!pass.IsEmpty())
        cipher = cipherName && *cipherName ? cipherName : "aes256-cbc";
    const bool encrypt = cipher != "none";

    std::unique_ptr<Cipher> encryptor;
    VString salt;
    unsigned block = 8;
    if (encrypt) {
        unsigned char saltBytes[kSaltLength];
        if (!GetRandomBytes(saltBytes, kSaltLength)) {
            m_error = MakeSshError(kErrRandomSourceFailed);
            return false;
        }
        salt = VString(reinterpret_cast<const char*>(saltBytes), int(kSaltLength), kStringNormal);
        encryptor.reset(KeyedCipher(cipher, pass, salt, kDefaultRounds, true));
        if (!encryptor) {
            m_error = MakeSshError(kErrCipherUnsupported);
            m_error.AddArgument(cipher.GetString());
            return false;
        }
        block = encryptor->GetBlockSize();
    }

    unsigned char checkByte;
    if (!GetRandomBytes(&checkByte, 1)) {
        m_error = MakeSshError(kErrRandomSourceFailed);
        return false;
    }
    VStringI comment;
    if (!key->GetAttribute("Comment", &comment))
        comment.Empty();

    SSHPacket section(privateBlob->GetLength() + comment.GetLength() + 64, true);
    section.PutUInt32(checkByte);
    section.PutUInt32(checkByte);
    section.PutRawBytes(privateBlob->GetPointerAt(0), privateBlob->GetLength());
    section.PutString(comment);
    for (unsigned char pad = 1; section.GetLength() % block != 0; ++pad)
        section.PutByte(pad);

    SSHPacket body(section.GetLength() + key->GetPublicKey()->GetBlob()->GetLength() + 128, true);
    body.PutRawBytes(kMagic, kMagicLength + 1);
    body.PutString(cipher);
    body.PutCString(encrypt ? "bcrypt" : "none");
    if (encrypt) {
        SSHPacket options(32, false);
        options.PutString(salt);
        options.PutUInt32(kDefaultRounds);
        body.PutPacketAsString(options);
    } else {
        body.PutStringBytes("", 0);
    }
    body.PutUInt32(1);
    body.PutPacketAsString(*key->GetPublicKey()->GetBlob());
    if (encrypt) {
        const uint32_t length = uint32_t(section.GetLength());
        body.PutUInt32(length);
        body.Reserve(int32_t(length));
        if (!encryptor->EncryptBlocks(body.WritePointer(), section.GetPointerAt(0), length)) {
            m_error = encryptor->GetLastError();
            return false;
        }
        body.SetLength(body.GetLength() + int32_t(length));
    } else {
        body.PutPacketAsString(section);
    }
    // OpenSSH finds its armour only on LF line ends.
    VString text;
    FormatText(body.GetPointerAt(0), body.GetLength(), text);
    text.Replace("\r\n", "\n");
    ReplacingKeyFile file;
    int written = 0;
    if (!file.Open(GetPath().GetString(), GetFileCreateAttributes()) ||
        !file.File().Write(text.GetString(), unsigned(text.GetLength()), &written) || written != text.GetLength() ||
        !file.Commit()) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    return true;
}

KeyStore* ReadOpenSSHPrivateKeyFileV1(const char* path, const unsigned char* data, uint32_t length, bool,
                                      VReportMessageParams&)
{
    VString first;
    if (!ReadKeyFileLine(data, length, first))
        return nullptr;
    VUnknownPointer<OpenSSHPrivateKeyFileV1> store(new OpenSSHPrivateKeyFileV1());
    if (first != store->GetBeginLine())
        return nullptr;
    store->SetPath(path);
    store->Open(path, data, length);
    return store.Detach();
}

KeyStore* NewOpenSSHPrivateKeyFileV1(const char* path)
{
    OpenSSHPrivateKeyFileV1* store = new OpenSSHPrivateKeyFileV1();
    store->SetPath(path);
    return store;
}

}  // namespace SSH2
