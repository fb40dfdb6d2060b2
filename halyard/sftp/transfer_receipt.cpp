/*
 * Builds, signs, checks and prints a record of a transferred file. WriteSignedPart puts the signed
 * fields into one fixed order, and Sign, Verify and WriteBinary all go through it, so the
 * signature covers the same bytes that ReadBinary later restores. FormatText makes the readable
 * form and AppendTo adds it to a file. For a signed receipt, fill in the fields and call SetIssuer
 * before Sign, because a later change to a signed field makes Verify fail. Error parameters may be
 * null when the caller wants no details.
 */
#include "halyard/sftp/transfer_receipt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "filesystems/sftp_local_files.h"
#include "foundation/files/vfile.h"
#include "foundation/base/platform_utils.h"
#include "foundation/text/base64.h"
#include "halyard/sftp/sftp_codes.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/transport/ssh_packet.h"

namespace {


void PutWide(SSH2::SSHPacket& packet, const VUnicodeString& text)
{
    packet.PutUtf8String(text.GetString(), nullptr);
}

void PutBuffer(SSH2::SSHPacket& packet, const IBuffer* buffer)
{
    // A null buffer is written as a string of length 0, so the field is still present and the
    // reader stays in step.
    packet.PutStringBytes(buffer ? buffer->GetData() : nullptr, buffer ? int32_t(buffer->GetDataLength()) : 0);
}

// A text field: UTF-8 that reads back to the same bytes. One holding a NUL
// or bytes that are not UTF-8 is malformed.
bool GetWide(SSH2::SSHPacket& packet, VUnicodeString& text)
{
    // The field is read twice from this position, first as raw bytes and then as text.
    int32_t start = packet.GetReadPosition();
    VString bytes;
    if (!packet.GetString(bytes) || memchr(bytes.GetString(), 0, size_t(bytes.GetLength())) != nullptr)
        return false;
    packet.SetReadPosition(start);
    if (!packet.GetUtf8String(text, false))
        return false;
    // Verify rebuilds the signed bytes from the fields, so text that changes when encoded again
    // would break the signature. The new encoding must equal the bytes read; it is 4 bytes longer
    // for the length in front, and the comparison starts behind that.
    SSH2::SSHPacket again(int32_t(bytes.GetLength()) + 8, false);
    PutWide(again, text);
    return again.GetDataLength() == bytes.GetLength() + 4 &&
           memcmp(again.GetPointerAt(4), bytes.GetString(), size_t(bytes.GetLength())) == 0;
}

bool GetBuffer(SSH2::SSHPacket& packet, VUnknownPointer<IBuffer>& buffer)
{
    VString bytes;
    if (!packet.GetString(bytes))
        return false;
    buffer = new VBasicBuffer(bytes.GetString(), uint32_t(bytes.GetLength()));
    return true;
}

VString Hex(const IBuffer* buffer)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Two digits a byte, high half first: 0xAF gives "af". A null buffer gives an empty string.
    for (uint32_t i = 0; buffer && i < buffer->GetDataLength(); i++) {
        out += digits[buffer->GetData()[i] >> 4];
        out += digits[buffer->GetData()[i] & 15];
    }
    return VString(out.c_str());
}

// Base 64 in lines of at most 64 characters, no line feed after the last.
VString Base64Lines(const IBuffer* buffer)
{
    VString encoded;
    if (buffer)
        Base64Encode(encoded, buffer->GetData(), buffer->GetDataLength());
    std::string in = encoded.GetString(), out;
    // With 100 characters the first line gets 64 and the second 36; the line feed goes in front of
    // each piece but the first.
    for (size_t i = 0; i < in.size(); i += 64) {
        if (i)
            out += '\n';
        out += in.substr(i, 64);
    }
    return VString(out.c_str());
}

// The real user id counts here, not the effective one.
VUnicodeString CurrentUserName() { return SSH2::IdToName(int32_t(getuid()), false); }

// SSH library errors come without a guarding module: the ones raised here
// are of its table.
void Fail(VReportMessageParams* error, uint32_t code, const char* insert = nullptr)
{
    if (!error)
        return;
    *error = VReportMessageParams(code);
    if (insert)
        error->AddArgument(insert);
}

}  // namespace

TransferReceipt::TransferReceipt() : isPut(true), isSigned(false) {}

// The order and widths here are the format: ReadBinary reads the same sequence, and changing it
// breaks signatures already made. isPut and fromUser are not part of it, so they do not survive a
// trip through the binary form.
void TransferReceipt::WriteSignedPart(SSH2::SSHPacket& packet) const
{
    packet.PutUInt64(uint64_t(receiptTime.seconds));
    packet.PutUInt32(receiptTime.nanoseconds);
    PutWide(packet, issuerName);
    PutWide(packet, issuerHost);
    PutWide(packet, originalName);
    PutWide(packet, originalPath);
    PutWide(packet, originalOwner);
    packet.PutUInt64(uint64_t(lastModified.seconds));
    packet.PutUInt32(lastModified.nanoseconds);
    packet.PutString(hashAlgorithm);
    PutBuffer(packet, contentHash);
}

void TransferReceipt::WriteBinary(SSH2::SSHPacket& packet, bool withSignature) const
{
    WriteSignedPart(packet);
    // An unsigned receipt ends after the signed part, and ReadBinary takes the absence of further
    // bytes to mean unsigned.
    if (withSignature && isSigned) {
        packet.PutString(publicKeyAlgorithm);
        PutBuffer(packet, publicKey);
        PutBuffer(packet, signature);
    }
}

bool TransferReceipt::ReadBinary(SSH2::SSHPacket& packet)
{
    // Raised for the whole read, which reports failure through its result. The function has a
    // single exit so that the matching LowerNoThrow is reached after a failed field too.
    packet.RaiseNoThrow();
    uint64_t seconds = 0, modified = 0;
    bool ok = packet.GetUInt64(seconds) && packet.GetUInt32(receiptTime.nanoseconds) && GetWide(packet, issuerName) &&
              GetWide(packet, issuerHost) && GetWide(packet, originalName) && GetWide(packet, originalPath) &&
              GetWide(packet, originalOwner) && packet.GetUInt64(modified) &&
              packet.GetUInt32(lastModified.nanoseconds) && packet.GetString(hashAlgorithm) &&
              GetBuffer(packet, contentHash);
    // Seconds travel as an unsigned number and are cast back, so a time before 1970, such as -1,
    // returns unchanged.
    receiptTime.seconds = int64_t(seconds);
    lastModified.seconds = int64_t(modified);
    // isSigned is set but not cleared here, so reading expects a newly made receipt. When the
    // result is false, the fields may be partly filled.
    if (ok && packet.GetRemaining() > 0) {
        isSigned = true;
        ok = packet.GetString(publicKeyAlgorithm) && GetBuffer(packet, publicKey) && GetBuffer(packet, signature);
    }
    packet.LowerNoThrow();
    return ok;
}

VString FormatReceiptTime(const SSH2::SftpTime& time)
{
    time_t seconds = time_t(time.seconds);
    struct tm utc;
    char date[64] = "";
    // A time that gmtime_r cannot convert leaves the date empty. The fraction is padded to nine
    // digits: 0 seconds and 5 nanoseconds give "1970-01-01 00:00:00.000000005".
    if (gmtime_r(&seconds, &utc))
        strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &utc);
    char out[96];
    snprintf(out, sizeof(out), "%s.%09u", date, unsigned(time.nanoseconds));
    return VString(out);
}

VString TransferReceipt::FormatText() const
{
    // The arguments fill the template's inserts by position, so their order must suit both
    // templates; the signed one gets three more at the end.
    VReportMessageParams text(isSigned ? kMsgSignedReceiptText : kMsgReceiptText);
    text.AddArgument(isPut ? "put" : "get");
    text.AddArgumentWide(fromUser.GetString());
    text.AddArgument(FormatReceiptTime(receiptTime).GetString());
    text.AddArgumentWide(issuerName.GetString());
    text.AddArgumentWide(issuerHost.GetString());
    text.AddArgumentWide(originalName.GetString());
    text.AddArgumentWide(originalPath.GetString());
    text.AddArgumentWide(originalOwner.GetString());
    text.AddArgument(FormatReceiptTime(lastModified).GetString());
    text.AddArgument(hashAlgorithm.GetString());
    text.AddArgument(Hex(contentHash).GetString());
    if (isSigned) {
        text.AddArgument(publicKeyAlgorithm.GetString());
        text.AddTextArgument(Base64Lines(publicKey).GetString());
        text.AddTextArgument(Base64Lines(signature).GetString());
    }
    return VString(text.GetText());
}

bool TransferReceipt::AppendTo(const char* path, VReportMessageParams* error) const
{
    VString text = FormatText();
    VFile file;
    file.SetFlags(kFlagsUserNamedFile);
    int written = 0;
    // Append access with open-always adds to an existing file or creates a new one, and a failed
    // open skips the write.
    if (!file.Open(path, kAccessAppendData, kOpenAlways) ||
        !file.Write(text.GetString(), unsigned(text.GetLength()), &written)) {
        Fail(error, GetErrno());
        return false;
    }
    return true;
}

bool TransferReceipt::SetIssuer(VReportMessageParams* error)
{
    char host[256] = {0};
    // One byte is kept back in the zeroed buffer, so a host name cut to fit still ends in a NUL.
    if (gethostname(host, sizeof(host) - 1) != 0) {
        Fail(error, uint32_t(errno));
        return false;
    }
    issuerHost = VUnicodeString(host);
    issuerName = CurrentUserName();
    return true;
}

bool TransferReceipt::Sign(SSH2::PrivateKey* key, VReportMessageParams* error)
{
    isSigned = true;
    publicKeyAlgorithm = VString(key->GetTypeName());
    SSH2::SSHPacket signedPart(256, false);
    WriteSignedPart(signedPart);
    SSH2::SSHPacket out(128, false);
    bool ok = key->BeginSignature() &&
              key->Update(signedPart.GetPointerAt(0), uint32_t(signedPart.GetDataLength())) && key->Sign(out);
    SSH2::PublicKey* half = ok ? key->GetPublicKey() : nullptr;
    SSH2::SSHPacket* blob = half ? half->GetBlob() : nullptr;
    VString signatureBlob;
    // Sign leaves the signature as a string with its length in front. GetString strips that
    // length, and Verify puts it back with PutBuffer. Both buffers are set only when each step has
    // worked.
    if (ok && blob && out.GetString(signatureBlob)) {
        signature = new VBasicBuffer(signatureBlob.GetString(), uint32_t(signatureBlob.GetLength()));
        publicKey = new VBasicBuffer(blob->GetPointerAt(0), uint32_t(blob->GetDataLength()));
        return true;
    }
    if (error)
        *error = *key->GetLastError();
    return false;
}

bool TransferReceipt::SignWithKeyFile(const char* path, const wchar_t* passphrase, VReportMessageParams* error)
{
    VReportMessageParams openError;
    VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile(path, openError, false));
    if (!store) {
        Fail(error, kErrKeyFileNotLoaded, path);
        // The reason the file did not open goes in as a second insert, after the path.
        if (error)
            error->AddArgument(openError.GetOneLineTextTrimmed());
        return false;
    }
    // Just the first key in the file is used. An empty store and a key that cannot be had with
    // this passphrase both end in null, and the error is then taken from the store.
    std::unique_ptr<SSH2::PrivateKey> key(store->MoveNext() ? store->GetPrivateKey(passphrase) : nullptr);
    if (!key) {
        if (error)
            *error = *store->GetError();
        return false;
    }
    return Sign(key.get(), error);
}

bool TransferReceipt::Verify(const IBuffer* computed, VReportMessageParams* error) const
{
    // A null computed hash skips the content check and leaves just the signature to test. Lengths
    // are compared first, so memcmp stays inside both buffers, and two empty hashes match.
    if (computed) {
        const IBuffer* held = contentHash;
        if (!held || held->GetDataLength() != computed->GetDataLength() ||
            (computed->GetDataLength() > 0 &&
             memcmp(held->GetData(), computed->GetData(), computed->GetDataLength()) != 0)) {
            Fail(error, kErrReceiptMismatch);
            return false;
        }
    }
    // Without a signature the hash comparison is the whole check.
    if (!isSigned)
        return true;
    std::unique_ptr<SSH2::PublicKey> key(SSH2::CreatePublicKey(publicKeyAlgorithm.GetString()));
    if (!key) {
        Fail(error, kErrAlgorithmNotSupported, publicKeyAlgorithm.GetString());
        return false;
    }
    SSH2::SSHPacket blob(publicKey ? publicKey->GetData() : nullptr,
                         publicKey ? int32_t(publicKey->GetDataLength()) : 0);
    bool ok = key->LoadBlob(blob);
    if (ok) {
        // Rebuilt from the current fields and tested with the key stored in the receipt, so a
        // signed field changed since Sign makes this fail.
        SSH2::SSHPacket signedPart(256, false);
        WriteSignedPart(signedPart);
        SSH2::SSHPacket signatureString(256, false);
        PutBuffer(signatureString, signature);
        ok = key->BeginVerify() &&
             key->Update(signedPart.GetPointerAt(0), uint32_t(signedPart.GetDataLength())) &&
             key->Verify(signatureString);
    }
    if (!ok && error)
        *error = *key->GetLastError();
    return ok;
}

VString ChooseHashAlgorithm(const char* local, const char* requested)
{
    auto split = [](const char* text) {
        std::vector<std::string> names;
        std::string all = text ? text : "", name;
        // The added comma closes the last name, and empty names are dropped: "a,,b" gives a and b.
        // A null list gives no names.
        for (char c : all + ",") {
            if (c == ',') {
                if (!name.empty())
                    names.push_back(name);
                name.clear();
            } else {
                name += c;
            }
        }
        return names;
    };
    std::vector<std::string> wanted = split(requested);
    // The local order decides: local "x,y" with requested "y,x" gives "x". Names must match
    // exactly, case included, and without a common one the result is empty.
    for (const std::string& name : split(local))
        for (const std::string& other : wanted)
            if (name == other)
                return VString(name.c_str());
    return VString();
}

VString GetFileSigningKeyPath()
{
    // A separator of its own: the key lies inside the user data folder.
    VString folder;
    GetUserDataFolder(folder);
    return folder + VString("/FileSigning");
}
