/*
 * Creates keys by algorithm name, copies them, supplies the base-class defaults, and reads and
 * writes signature blobs. Public keys come from a fixed chain of names, private keys from a
 * registry that is empty until types are registered, so CreatePrivateKey and ClonePrivateKey
 * return null before that. Copies are made by loading the source's serialized blobs into a new
 * object, with attributes carried over separately. ParseSignatureBlob accepts both encodings that
 * AppendSignature can write.
 */
#include "ssh/keys/key_model.h"

#include <cstring>

#include "foundation/text/istring.h"
#include "foundation/containers/varray.h"
#include "ssh/keys/dsa_key.h"
#include "ssh/keys/ecdsa_key.h"
#include "ssh/keys/ed25519_key.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/rsa_key.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

// ---- PublicKey and PrivateKey defaults

bool PublicKey::LoadFromDer(DerStream&)
{
    // A plain refusal that sets no error record; key types that can be read from DER override it.
    return false;
}

bool PublicKey::SetSignatureAlgorithm(const char* name)
{
    // A key with a single algorithm accepts just its own type name, and nothing needs to be
    // stored.
    return name && strcmp(name, GetTypeName()) == 0;
}

bool PrivateKey::SetSignatureAlgorithm(const char* name)
{
    return name && strcmp(name, GetTypeName()) == 0;
}

bool PublicKey::UpdateUInt32(uint32_t value)
{
    // Most significant byte first, as SSH encodes integers, whatever the host's byte order: 258 is
    // fed as 00 00 01 02.
    unsigned char bytes[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16),
                              (unsigned char)(value >> 8), (unsigned char)value};
    return Update(bytes, 4);
}

void PublicKey::AppendWeakKeyWarning(VString& text)
{
    if (!IsWeakKey())
        return;
    VReportMessageParams warning = MakeSshError(kWarnExponentThree);
    VString warningText = warning.GetText();
    // With no earlier text the warning stands alone; the joining message takes two texts, the
    // earlier one first.
    if (text.IsEmpty()) {
        text = warningText;
        return;
    }
    VReportMessageParams joined = MakeSshError(kWarnJoinTexts);
    joined.AddTextArgument(text.GetString());
    joined.AddTextArgument(warningText.GetString());
    text = joined.GetText();
}

bool PrivateKey::LoadFromDer(DerStream&)
{
    return false;
}

// Drops the public key; a type that needs it to complete the private half must override this
// method.
bool PrivateKey::LoadFromDerData(DerStream& der, PublicKey*)
{
    return LoadFromDer(der);
}

bool PrivateKey::LoadOpenSSHv1(SSHPacket&, PublicKey*)
{
    return false;
}

bool PrivateKey::LoadPutty(SSHPacket&, PublicKey*)
{
    return false;
}

bool PrivateKey::LoadPrivateBlob(SSHPacket&)
{
    return false;
}

bool PrivateKey::UpdateUInt32(uint32_t value)
{
    unsigned char bytes[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16),
                              (unsigned char)(value >> 8), (unsigned char)value};
    return Update(bytes, 4);
}

// Unlike the load defaults above, this one records an error, so the caller can report why it got
// null.
SSHPacket* PrivateKey::NewPrivateBlob()
{
    SetLastError(MakeSshError(kErrOperationNotSupported));
    return nullptr;
}

// ---- Factories

bool IsRsaSha2Algorithm(const char* name)
{
    return name && (strcmp(name, "rsa-sha2-512") == 0 || strcmp(name, "rsa-sha2-256") == 0);
}

// Any other name, null included, comes back as the same pointer, so the result lives only as long
// as the argument.
const char* KeyTypeOfAlgorithm(const char* name)
{
    return IsRsaSha2Algorithm(name) ? "ssh-rsa" : name;
}

PublicKey* CreatePublicKey(const char* name)
{
    if (!name)
        return nullptr;
    // These names denote signatures and not a key type, so no comparison below would match them.
    // The algorithm is set here because it must be known before BeginVerify.
    if (IsRsaSha2Algorithm(name)) {
        PublicKey* key = new RSAPublicKey();
        key->SetSignatureAlgorithm(name);
        return key;
    }
    if (strcmp(name, "ssh-dss") == 0)
        return new DSAPublicKey();
    if (strcmp(name, "ssh-rsa") == 0)
        return new RSAPublicKey();
    if (strcmp(name, "ecdsa-sha2-nistp256") == 0)
        return new ECDSAPublicKey(256);
    if (strcmp(name, "ecdsa-sha2-nistp384") == 0)
        return new ECDSAPublicKey(384);
    if (strcmp(name, "ecdsa-sha2-nistp521") == 0)
        return new ECDSAPublicKey(521);
    if (strcmp(name, "ssh-ed25519") == 0)
        return new EdDSAPublicKey();
    return nullptr;
}

// Goes through SetAttribute, so a name already on the target gets the new value and the target's
// other attributes stay.
void CopyKeyAttributes(const KeyBase& from, KeyBase& to)
{
    VStringI name, value;
    for (unsigned i = 0; from.GetAttributeAt(i, &name, &value); i++)
        to.SetAttribute(name.GetString(), value.GetString());
}

PublicKey* DuplicatePublicKey(PublicKey* key)
{
    if (!key)
        return nullptr;
    SSHPacket* blob = key->GetBlob();
    PublicKey* copy = CreatePublicKey(key->GetTypeName());
    // Deleting a null copy does nothing, so one branch serves both failures. The blob belongs to
    // the source key and is not deleted.
    if (!copy || !blob) {
        delete copy;
        return nullptr;
    }
    // A separate reader keeps the source blob's read position where it was.
    SSHPacket reader(blob->GetPointerAt(0), blob->GetLength());
    if (!copy->LoadBlob(reader)) {
        delete copy;
        return nullptr;
    }
    // LoadBlob sees only the blob, so options and attributes have to be carried over here.
    copy->SetOptions(key->GetOptions());
    CopyKeyAttributes(*key, *copy);
    return copy;
}

namespace {

struct PrivateKeyType {
    VString name;
    PrivateKeyFactory factory;
};

// The list is built on the first call, so registration works even during static initialisation of
// another source file.
VArray<PrivateKeyType>& PrivateKeyTypes()
{
    static VArray<PrivateKeyType> types;
    return types;
}

// A factory takes no arguments, so each ECDSA curve size needs its own function.
PrivateKey* NewDsa() { return new DSAPrivateKey(); }
PrivateKey* NewRsa() { return new RSAPrivateKey(); }
PrivateKey* NewEcdsa256() { return new ECDSAPrivateKey(256); }
PrivateKey* NewEcdsa384() { return new ECDSAPrivateKey(384); }
PrivateKey* NewEcdsa521() { return new ECDSAPrivateKey(521); }
PrivateKey* NewEd25519() { return new EdDSAPrivateKey(); }

}  // namespace

// Names are not checked for duplicates. CreatePrivateKey takes the first match, so a second
// factory under the same name is not used until the list is cleared and filled again.
void RegisterPrivateKeyType(const char* name, PrivateKeyFactory factory)
{
    PrivateKeyType type;
    type.name = name;
    type.factory = factory;
    PrivateKeyTypes().Add(type);
}

void RegisterBuiltinPrivateKeyTypes()
{
    RegisterPrivateKeyType("ssh-dss", NewDsa);
    RegisterPrivateKeyType("ssh-rsa", NewRsa);
    RegisterPrivateKeyType("ecdsa-sha2-nistp256", NewEcdsa256);
    RegisterPrivateKeyType("ecdsa-sha2-nistp384", NewEcdsa384);
    RegisterPrivateKeyType("ecdsa-sha2-nistp521", NewEcdsa521);
    RegisterPrivateKeyType("ssh-ed25519", NewEd25519);
}

PrivateKey* CreatePrivateKey(const char* name)
{
    if (!name)
        return nullptr;
    for (const PrivateKeyType& type : PrivateKeyTypes()) {
        if (strcmp(type.name.GetString(), name) == 0)
            return type.factory();
    }
    return nullptr;
}

// Existing keys are unaffected, but CreatePrivateKey finds nothing until types are registered
// again.
void ClearPrivateKeyTypes()
{
    PrivateKeyTypes().RemoveAll();
}

PrivateKey* ClonePrivateKey(PrivateKey* key)
{
    // Both blobs are needed for the copy, so a key that is not loaded yet gives null.
    if (!key || !key->GetPublicKey() || !key->GetOwnFormatBlob() || !key->GetPublicKey()->GetBlob())
        return nullptr;
    PrivateKey* copy = CreatePrivateKey(key->GetTypeName());
    if (!copy)
        return nullptr;
    SSHPacket* own = key->GetOwnFormatBlob();
    SSHPacket* blob = key->GetPublicKey()->GetBlob();
    SSHPacket privatePart(own->GetPointerAt(0), own->GetLength());
    // Only this packet holds the private half, so only it is marked secure.
    privatePart.SetSecure(true);
    SSHPacket publicBlob(blob->GetPointerAt(0), blob->GetLength());
    if (!copy->LoadOwnFormat(privatePart, publicBlob)) {
        delete copy;
        return nullptr;
    }
    // The options word is not copied; the clone has whatever LoadOwnFormat leaves.
    CopyKeyAttributes(*key, *copy);
    return copy;
}

VReportMessageParams MakeInternalError(const char* source, int line)
{
    VReportMessageParams record = MakeSshError(kErrInternalCheck);
    record.AddArgument(source);
    record.AddFormattedArgument("%1!d!", (uint32_t)line);
    return record;
}

// ---- Signature encodings

bool ParseSignatureBlob(SSHPacket& packet, const char* name, const char* x509Name,
                        const unsigned char*& signature, uint32_t& length,
                        VReportMessageParams& error)
{
    SSHPacketNoThrowGuard guard(packet);
    const int32_t start = packet.GetReadPosition();
    uint32_t outer;
    VString found;
    // Tries the named form first: outer length, name, signature string. In an unnamed blob the
    // first word is the signature's own length and what follows does not read as an accepted name,
    // so the position goes back and that word is read again as n.
    if (!packet.GetUInt32(outer) || !packet.GetString(found) ||
        (found != name && found != x509Name))
        packet.SetReadPosition(start);
    uint32_t n;
    const char* bytes;
    // A length above 0x7FFFFFFF turns negative as int32_t and is refused.
    if (!packet.GetUInt32(n) || !packet.GetBytesPointer(bytes, (int32_t)n) || (int32_t)n < 0) {
        error = MakeSshError(kErrSignatureMalformed);
        return false;
    }
    // Points into the packet's own bytes, so the packet must outlive the use of the signature and
    // stay unchanged.
    signature = reinterpret_cast<const unsigned char*>(bytes);
    length = n;
    return true;
}

bool AppendSignature(SSHPacket& out, uint32_t options, const char* name,
                     const unsigned char* signature, uint32_t length)
{
    if (!(options & kOptionNamedSignatures))
        return out.PutStringBytes(signature, (int32_t)length);
    // The extra 128 bytes leave room for the name and two length words. A 64-byte "ssh-ed25519"
    // signature takes 4 + 11 + 4 + 64 = 83 bytes here, and 87 in `out` with the outer length.
    SSHPacket named((int32_t)length + 128, false);
    if (!named.PutCString(name) || !named.PutStringBytes(signature, (int32_t)length))
        return false;
    return out.PutPacketAsString(named);
}

}  // namespace SSH2
