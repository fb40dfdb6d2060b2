// A transfer receipt: who issued it, on which host and when, which file
// it attests (name, path, owner, modification time) and the file's digest,
// optionally signed with the issuer's SSH key. The binary form travels
// between the two sides of a transfer; the text form is appended to the
// receipt file next to the receiving side's copy.
#pragma once

#include <cstdint>

#include "filesystems/sftp_attributes.h"
#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

namespace SSH2 {
class PrivateKey;
class SSHPacket;
}  // namespace SSH2

class TransferReceipt {
public:
    TransferReceipt();

    // Fields 1 to 11, then the key and signature of a signed receipt when asked.
    void WriteBinary(SSH2::SSHPacket& packet, bool withSignature) const;
    // False when a field is missing or cut short.
    bool ReadBinary(SSH2::SSHPacket& packet);
    // The text form, in the message table's language.
    VString FormatText() const;
    // Appends the text form to the file at `path`, creating it when missing.
    bool AppendTo(const char* path, VReportMessageParams* error) const;
    // This host and the current user.
    bool SetIssuer(VReportMessageParams* error);
    bool Sign(SSH2::PrivateKey* key, VReportMessageParams* error);
    bool SignWithKeyFile(const char* path, const wchar_t* passphrase, VReportMessageParams* error);
    // Checks the digest against `computed` (when given) and the signature
    // against the key the receipt carries: this proves the copy intact,
    // not who signed it.
    bool Verify(const IBuffer* computed, VReportMessageParams* error) const;

    bool isPut;
    VUnicodeString fromUser;
    SSH2::SftpTime receiptTime;
    VUnicodeString issuerName;
    VUnicodeString issuerHost;
    VUnicodeString originalName;
    VUnicodeString originalPath;
    VUnicodeString originalOwner;
    SSH2::SftpTime lastModified;
    VString hashAlgorithm;
    VUnknownPointer<IBuffer> contentHash;
    bool isSigned;
    VString publicKeyAlgorithm;
    VUnknownPointer<IBuffer> publicKey;
    VUnknownPointer<IBuffer> signature;

private:
    void WriteSignedPart(SSH2::SSHPacket& packet) const;
};

// The first name of `local` (comma-separated, in its order) that `requested`
// names too, case counting; empty when they share none.
VString ChooseHashAlgorithm(const char* local, const char* requested);
// "%Y-%m-%d %H:%M:%S.nnnnnnnnn" in UTC.
VString FormatReceiptTime(const SSH2::SftpTime& time);
// The file-signing key: "FileSigning" in the user data folder.
VString GetFileSigningKeyPath();
