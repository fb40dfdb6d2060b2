#include "ssh/keyfiles/openssh_pem_private_key.h"

#include <unistd.h>

#include <cstring>

#include "foundation/containers/buffer.h"
#include "foundation/text/istring.h"
#include "foundation/base/platform_utils.h"
#include "foundation/text/string_array.h"
#include "foundation/text/tokenize.h"
#include "foundation/files/vfile.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/keys/der_codec.h"
#include "ssh/keys/ecdsa_key.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/keyfiles/private_key_file_common.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

struct PemCipher {
    const char* pemName;
    const char* sshName;
};

// In lookup order.
const PemCipher kPemCiphers[] = {
    {"DES-EDE3-CBC", "3des-cbc"},
    {"AES-128-CBC", "aes128-cbc"},
};

const char* const kReadLabels[] = {"DSA PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY"};

VString ArmourLine(const char* word, const char* label)
{
    VString line = "-----";
    line += word;
    line += " ";
    line += label;
    line += "-----";
    return line;
}

const char* SshCipherForPem(const VString& pemName)
{
    for (const PemCipher& row : kPemCiphers)
        if (pemName == row.pemName)
            return row.sshName;
    return nullptr;
}

const char* PemCipherForSsh(const char* sshName)
{
    for (const PemCipher& row : kPemCiphers)
        if (strcmp(sshName, row.sshName) == 0)
            return row.pemName;
    return nullptr;
}

VReportMessageParams CipherUnsupported(const char* name)
{
    VReportMessageParams error = MakeSshError(kErrCipherUnsupported);
    error.AddArgument(name);
    return error;
}

// The algorithm name of a SEC1 EC private key, from the curve OID in its
// [0] parameters; empty when the DER does not say.
VString EcdsaTypeOfSec1Der(const unsigned char* data, uint32_t length)
{
    DerStream der(data, length, true);
    DerStream sequence, element;
    int tag;
    bool constructed;
    unsigned char tagClass;
    if (!der.ReadElement(sequence, tag, constructed, tagClass) || tag != DerStream::kTagSequence)
        return VString();
    while (sequence.ReadElement(element, tag, constructed, tagClass)) {
        if (tagClass != DerStream::kClassContext || tag != 0)
            continue;
        VString oid;
        if (!element.ReadObjectIdText(oid))
            return VString();
        for (int size : {256, 384, 521}) {
            const EcdsaCurve* curve = FindEcdsaCurve(size);
            if (curve && oid == curve->oid)
                return curve->name;
        }
        return VString();
    }
    return VString();
}

}  // namespace

const char* PemLabelForKeyType(const char* keyType)
{
    if (strcmp(keyType, "ssh-dss") == 0)
        return "DSA PRIVATE KEY";
    if (strcmp(keyType, "ssh-rsa") == 0)
        return "RSA PRIVATE KEY";
    if (strcmp(keyType, "ecdsa-sha2-nistp256") == 0 || strcmp(keyType, "ecdsa-sha2-nistp384") == 0 ||
        strcmp(keyType, "ecdsa-sha2-nistp521") == 0)
        return "EC PRIVATE KEY";
    return "YIKES! PRIVATE KEY";
}

OpenSSHPrivateKeyFile::OpenSSHPrivateKeyFile()
{
    SetKeyType(VString());
}

OpenSSHPrivateKeyFile::~OpenSSHPrivateKeyFile() {}

void OpenSSHPrivateKeyFile::SetKeyType(const VString& name)
{
    m_keyType = name;
    const char* label = PemLabelForKeyType(name.GetString());
    m_beginLine = ArmourLine("BEGIN", label);
    m_endLine = ArmourLine("END", label);
}

bool OpenSSHPrivateKeyFile::IsEndLine(const VString& line)
{
    for (const char* label : kReadLabels)
        if (line == ArmourLine("END", label))
            return true;
    return false;
}

bool OpenSSHPrivateKeyFile::WriteHeaderLines(VFile& file)
{
    bool wrote = false;
    for (const char* name : {"Proc-Type", "DEK-Info"}) {
        VStringI value;
        if (!GetAttribute(name, &value) || value.IsEmpty())
            continue;
        VString line = name;
        line += ": ";
        line += value;
        if (!WriteWrappedLine(file, line))
            return false;
        wrote = true;
    }
    if (!wrote)
        return true;
    int written = 0;
    if (!file.Write("\n", 1, &written) || written != 1) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    return true;
}

void OpenSSHPrivateKeyFile::Open(const char* path, const char* keyType, const unsigned char* data,
                                 uint32_t length)
{
    SetKeyType(keyType);
    // The armour names the algorithm; a companion of another one belongs to
    // another key. The key type stays the armour's, so that such a
    // companion cannot make a right passphrase look wrong.
    std::unique_ptr<PublicKey> companion(ReadCompanionPublicKey(path));
    if (companion && VString(companion->GetTypeName()).Find(m_keyType) != 0) {
        ReportForeignCompanion(path);
        companion.reset();
    }

    m_body.reset(ReadArmoredBody(data, length));
    if (!m_body)
        return;
    m_body->SetSecure(true);  // the plain DER when the file is not encrypted

    VStringI dek;
    if (GetAttribute("DEK-Info", &dek)) {
        // Report an unknown cipher now, not at the passphrase prompt.
        int comma = dek.Find(',');
        VString pemName = comma < 0 ? VString(dek) : dek.Left(comma);
        if (!SshCipherForPem(pemName))
            m_error = CipherUnsupported(pemName.GetString());
        // Trusted until the decrypted key says otherwise.
        if (companion) {
            TakeCompanionAttributes(companion.get(), this);
            m_publicKey = std::move(companion);
        }
        return;
    }

    m_plainDer = std::move(m_body);
    if (m_keyType == "ecdsa-sha2") {
        VString type = EcdsaTypeOfSec1Der(m_plainDer->GetPointerAt(0), uint32_t(m_plainDer->GetLength()));
        if (!type.IsEmpty())
            SetKeyType(type);
    }
    std::unique_ptr<PrivateKey> key(CreatePrivateKey(m_keyType.GetString()));
    if (!key)
        return;
    DerStream der(m_plainDer->GetPointerAt(0), uint32_t(m_plainDer->GetLength()), true);
    if (!key->LoadFromDer(der) || !key->GetPublicKey()) {
        m_error = *key->GetLastError();
        return;
    }
    if (companion && companion->Equals(key->GetPublicKey())) {
        TakeCompanionAttributes(companion.get(), this);
        m_publicKey = std::move(companion);
        return;
    }
    if (companion)
        ReportForeignCompanion(path);
    m_publicKey.reset(DuplicatePublicKey(key->GetPublicKey()));
}

Cipher* OpenSSHPrivateKeyFile::DeriveCipher(const VString& passphrase, bool encrypt)
{
    VStringI dek;
    GetAttribute("DEK-Info", &dek);
    int comma = dek.Find(',');
    VString pemName = comma < 0 ? VString(dek) : dek.Left(comma);
    VString ivText = comma < 0 ? VString() : dek.Mid(comma + 1);

    const char* sshName = SshCipherForPem(pemName);
    if (!sshName) {
        m_error = CipherUnsupported(pemName.GetString());
        return nullptr;
    }
    std::unique_ptr<Cipher> cipher(CreateCipher(sshName));
    if (!cipher) {
        m_error = CipherUnsupported(sshName);
        return nullptr;
    }
    const unsigned ivSize = cipher->GetIVSize();
    const unsigned keySize = cipher->GetKeySize();
    VWipedBytes iv(ivSize);
    if (ivSize < 8 || !ParseHexBytes(ivText, iv.data(), ivSize)) {
        m_error = MakeSshError(kErrKeyDataCorrupt);
        return nullptr;
    }

    // EVP_BytesToKey(MD5, salt = first 8 IV bytes, one iteration):
    // D1 = MD5(pass salt), Dn = MD5(Dn-1 pass salt).
    VWipedBytes key(keySize + 16);
    unsigned char digest[16];
    unsigned produced = 0;
    while (produced < keySize) {
        DigestPart parts[3] = {{key.data() + produced - (produced ? 16 : 0), produced ? 16u : 0u},
                               {passphrase.GetString(), unsigned(passphrase.GetLength())},
                               {iv.data(), 8}};
        if (DigestParts("md5", parts, 3, digest, sizeof digest) != 16) {
            m_error = CipherUnsupported(sshName);
            return nullptr;
        }
        memcpy(key.data() + produced, digest, 16);
        produced += 16;
    }
    explicit_bzero(digest, sizeof digest);

    bool ok = encrypt ? cipher->InitEncrypt(iv.data(), key.data()) : cipher->InitDecrypt(iv.data(), key.data());
    if (!ok) {
        m_error = cipher->GetLastError();
        return nullptr;
    }
    return cipher.release();
}

PrivateKey* OpenSSHPrivateKeyFile::GetPrivateKey(const wchar_t* passphrase)
{
    bool decryptedNow = false;
    if (!m_plainDer) {
        if (!m_body) {
            m_error = MakeSshError(kErrFileFormatIncorrect);
            return nullptr;
        }
        std::unique_ptr<Cipher> cipher(DeriveCipher(NarrowPassphrase(passphrase), false));
        if (!cipher)
            return nullptr;
        const int32_t length = m_body->GetLength();
        if (length == 0 || length % cipher->GetBlockSize() != 0) {
            m_error = MakeSshError(kErrKeyDataCorrupt);
            return nullptr;
        }
        std::unique_ptr<SSHPacket> plain(new SSHPacket(length, true));
        if (!cipher->DecryptBlocks(plain->WritePointer(), m_body->GetPointerAt(0), unsigned(length))) {
            m_error = cipher->GetLastError();
            return nullptr;
        }
        plain->SetLength(length);
        m_plainDer = std::move(plain);
        decryptedNow = true;
    }

    if (m_keyType == "ecdsa-sha2") {
        // The curve comes from the key's own OID; DER without one is no key.
        VString type = EcdsaTypeOfSec1Der(m_plainDer->GetPointerAt(0), uint32_t(m_plainDer->GetLength()));
        if (type.IsEmpty()) {
            if (decryptedNow)
                m_plainDer.reset();
            m_error = MakeSshError(kErrWrongPassphrase);
            return nullptr;
        }
        SetKeyType(type);
    }
    PrivateKey* key = CreatePrivateKey(m_keyType.GetString());
    if (!key) {
        if (decryptedNow)
            m_plainDer.reset();
        m_error = MakeSshError(kErrKeyTypeUnsupported);
        m_error.AddArgument(m_keyType.GetString());
        return nullptr;
    }

    DerStream der(m_plainDer->GetPointerAt(0), uint32_t(m_plainDer->GetLength()), true);
    if (m_plainDer->GetLength() == 0 || *m_plainDer->GetPointerAt(0) != 0x30 ||
        !key->LoadFromDerData(der, m_publicKey.get())) {
        if (decryptedNow)
            m_plainDer.reset();
        m_error = MakeSshError(kErrWrongPassphrase);
        delete key;
        return nullptr;
    }

    if (m_publicKey && key->GetPublicKey() && !m_publicKey->Equals(key->GetPublicKey())) {
        ReportForeignCompanion(GetPath().GetString());
        m_publicKey.reset(DuplicatePublicKey(key->GetPublicKey()));
    } else if (!m_publicKey && key->GetPublicKey()) {
        m_publicKey.reset(DuplicatePublicKey(key->GetPublicKey()));
        VString companion = GetPath();
        companion += ".pub";
        // Written only where there is none: one that is there and was not
        // read belongs to someone else.
        if (!GetPath().IsEmpty() && access(companion.GetString(), F_OK) != 0) {
            VUnknownPointer<KeyStore> file(CreateKeyFileForFormat(kFormatOpenSSHPublicKey, companion.GetString()));
            if (file)
                file->SavePublicKey(m_publicKey.get());
        }
    }
    CopyAttributesTo(key);
    return key;
}

bool OpenSSHPrivateKeyFile::CheckPassphrase(const wchar_t* passphrase)
{
    PrivateKey* key = GetPrivateKey(passphrase);
    delete key;
    return key != nullptr;
}

PublicKey* OpenSSHPrivateKeyFile::GetPublicKey()
{
    return m_publicKey ? DuplicatePublicKey(m_publicKey.get()) : nullptr;
}

bool OpenSSHPrivateKeyFile::SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipherName)
{
    if (!key)
        return false;
    DerStream* der = key->GetDer();
    if (!der) {
        m_error = *key->GetLastError();
        if (m_error.GetCode() == 0) {
            // The type has no PEM form (Ed25519).
            m_error = MakeSshError(kErrKeyTypeUnsupported);
            m_error.AddArgument(key->GetTypeName());
        }
        return false;
    }
    SetKeyType(key->GetTypeName());
    const unsigned char* plain = der->GetData();
    const uint32_t plainLength = der->GetDataLength();

    const VString pass = NarrowPassphrase(passphrase);
    if (pass.IsEmpty()) {
        SetAttribute("DEK-Info", "");
        SetAttribute("Proc-Type", "");
        return WritePemStyleFile(GetPath().GetString(), plain, plainLength);
    }

    if (!cipherName || !*cipherName)
        cipherName = "aes128-cbc";
    const char* pemName = PemCipherForSsh(cipherName);
    std::unique_ptr<Cipher> probe(pemName ? CreateCipher(cipherName) : nullptr);
    if (!probe) {
        m_error = CipherUnsupported(cipherName);
        return false;
    }
    SetAttribute("Proc-Type", "4,ENCRYPTED");
    const unsigned ivSize = probe->GetIVSize();
    VWipedBytes iv(ivSize);
    if (!GetRandomBytes(iv.data(), ivSize)) {
        m_error = MakeSshError(kErrRandomSourceFailed);
        return false;
    }
    VString dek = pemName;
    dek += ",";
    dek += HexUpper(iv.data(), ivSize);
    SetAttribute("DEK-Info", dek.GetString());

    std::unique_ptr<Cipher> cipher(DeriveCipher(pass, true));
    if (!cipher)
        return false;
    // PKCS#7 padding: 1 to block-size bytes, each holding the count.
    const unsigned block = cipher->GetBlockSize();
    const unsigned pad = block - plainLength % block;
    const unsigned total = plainLength + pad;
    VWipedBytes padded(total);
    memcpy(padded.data(), plain, plainLength);
    memset(padded.data() + plainLength, int(pad), pad);
    VWipedBytes encrypted(total);
    if (!cipher->EncryptBlocks(encrypted.data(), padded.data(), total)) {
        m_error = cipher->GetLastError();
        return false;
    }
    return WritePemStyleFile(GetPath().GetString(), encrypted.data(), total);
}

KeyStore* ReadOpenSSHPrivateKeyFile(const char* path, const unsigned char* data, uint32_t length, bool,
                                    VReportMessageParams&)
{
    VString first;
    if (!ReadKeyFileLine(data, length, first))
        return nullptr;
    bool known = false;
    for (const char* label : kReadLabels)
        known = known || first == ArmourLine("BEGIN", label);
    if (!known)
        return nullptr;

    VStringArray words;
    SplitString(first.GetString(), words, ' ');
    VString algorithm = words.GetCount() > 1 ? words[1] : VString();
    const char* provisional = algorithm == "RSA" ? "ssh-rsa"
                              : algorithm == "DSA" ? "ssh-dss"
                              : algorithm == "EC"  ? "ecdsa-sha2"
                                                   : "";
    OpenSSHPrivateKeyFile* store = new OpenSSHPrivateKeyFile();
    store->SetPath(path);
    store->Open(path, provisional, data, length);
    return store;
}

KeyStore* NewOpenSSHPrivateKeyFile(const char* path)
{
    OpenSSHPrivateKeyFile* store = new OpenSSHPrivateKeyFile();
    store->SetPath(path);
    return store;
}

}  // namespace SSH2
