// The local file as issuer and as receiver of transfer receipts.
#include <sys/stat.h>
#include <unistd.h>

#include "filesystems/sftp_local_files.h"
#include "foundation/base/platform_utils.h"
#include "foundation/containers/packet.h"
#include "foundation/files/paths.h"
#include "halyard/sftp/local_file.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/sftp/sftp_codes.h"
#include "halyard/sftp/transfer_receipt.h"
#include "ssh/crypto/hashes.h"
#include "ssh/transport/ssh_packet.h"

// Feeds the file to the hasher in blocks, reading by offset from 0. It runs inside posted work, so
// it sees the file as the requests queued earlier left it.
VUnknownPointer<IBuffer> LocalFile::HashContents(const char* algorithm, VReportMessageParams* error)
{
    VReportMessageParams creation;
    VUnknownPointer<SSH2::IHasher> hasher(algorithm && *algorithm ? SSH2::CreateHasher(algorithm, &creation)
                                                                  : nullptr);
    // A null, empty or unknown name ends here, with the name as the error's argument.
    if (!hasher) {
        *error = VReportMessageParams(kErrAlgorithmNotSupported);
        error->AddArgument(algorithm ? algorithm : "");
        return VUnknownPointer<IBuffer>();
    }
    unsigned char block[4096];
    // The offset advances by what was read, so short reads are fine. A 10000-byte file read in
    // full blocks gives 4096, 4096 and 1808 bytes, then 0 at offset 10000, which ends the loop. An
    // empty file gives the digest of no data.
    for (int64_t offset = 0;;) {
        int read = 0;
        if (!ReadAt(block, sizeof(block), offset, &read)) {
            *error = VReportMessageParams(GetErrno());
            return VUnknownPointer<IBuffer>();
        }
        if (read == 0)
            break;
        if (!hasher->Update(block, unsigned(read), error))
            return VUnknownPointer<IBuffer>();
        offset += read;
    }
    VUnknownPointer<IBuffer> digest(new VBasicBuffer(hasher->GetDigestSize()));
    // Zero means failure, with the error filled by Final; otherwise it is the digest's real
    // length.
    unsigned n = hasher->Final(digest->GetData(), digest->GetCapacity(), error);
    if (n == 0)
        return VUnknownPointer<IBuffer>();
    digest->SetDataLength(n);
    return digest;
}

// Builds a receipt for this file from its path, owner, modification time and content hash, then
// answers with its binary form. Each failure ends the work with one answer and no receipt.
void LocalFile::RequestReceipt(uintptr_t cookie, const char* algorithms, unsigned char isSigned)
{
    VString requested(algorithms ? algorithms : "");
    Post([cookie, requested, isSigned](LocalFile* file) {
        VReportMessageParams error;
        // Copies the error when called, so the error must be filled first. The copy is needed
        // because the answer may run after these locals are gone.
        auto fail = [&] {
            VUnknownPointer<IReportMessageParams> report(new VReportMessageParams(error));
            file->Reply([file, cookie, report](IFileSink* sink) {
                sink->OnRequestReceipt(file, cookie, report, nullptr);
            });
        };
        TransferReceipt receipt;
        receipt.receiptTime.seconds = int64_t(time(nullptr));
        VUnicodeString path(file->GetPath().GetString()), name;
        SplitParentFolder(path, name);
        receipt.originalPath = path;
        receipt.originalName = name;
        struct stat st;
        if (!file->GetStatus(st)) {
            error = VReportMessageParams(GetErrno());
            fail();
            return;
        }
        receipt.originalOwner = SSH2::IdToName(int32_t(st.st_uid), false);
        receipt.lastModified.seconds = int64_t(st.st_mtime);
        // The chosen name travels in the receipt, so the receiving side can hash its copy the same
        // way.
        receipt.hashAlgorithm = ChooseHashAlgorithm(kLocalHashAlgorithms, requested.GetString());
        receipt.contentHash = file->HashContents(receipt.hashAlgorithm.GetString(), &error);
        if (!receipt.contentHash || !receipt.SetIssuer(&error)) {
            fail();
            return;
        }
        // Signing comes after the hash and issuer are in place. An unsigned request skips this
        // test and needs no key file.
        if (isSigned && !receipt.SignWithKeyFile(GetFileSigningKeyPath().GetString(), nullptr, &error)) {
            fail();
            return;
        }
        SSH2::SSHPacket packet(512, false);
        receipt.WriteBinary(packet, true);
        VByteRange bytes = {uint32_t(packet.GetDataLength()), packet.GetPointerAt(0)};
        VUnknownPointer<VPacket> reply(new VPacket(bytes));
        file->Reply([file, cookie, reply](IFileSink* sink) { sink->OnRequestReceipt(file, cookie, nullptr, reply); });
    });
}

// Checks a receipt from the other side against this file's own contents, and stores it only if it
// verifies.
void LocalFile::SendReceipt(uintptr_t cookie, const VString& bytes)
{
    VString received = bytes;
    Post([cookie, received](LocalFile* file) {
        VReportMessageParams error;
        auto answer = [&](bool ok) {
            VUnknownPointer<IReportMessageParams> report;
            if (!ok)
                report = new VReportMessageParams(error);
            file->Reply([file, cookie, report](IFileSink* sink) { sink->OnSendReceipt(file, cookie, report); });
        };
        TransferReceipt receipt;
        receipt.isPut = file->HasWriteAccess();
        SSH2::SSHPacket packet(received.GetString(), received.GetLength());
        if (!receipt.ReadBinary(packet)) {
            error = VReportMessageParams(kErrBadPacket);
            answer(false);
            return;
        }
        // Hashed with the algorithm the receipt names; one that CreateHasher does not offer fails
        // here, before Verify.
        VUnknownPointer<IBuffer> digest = file->HashContents(receipt.hashAlgorithm.GetString(), &error);
        if (!digest || !receipt.Verify(digest, &error)) {
            answer(false);
            return;
        }
        receipt.fromUser = SSH2::IdToName(int32_t(getuid()), false);
        // The receipt goes beside the file: "/data/a.txt" gets "/data/a.txt.rcpt".
        VString path = file->GetPath() + VString(".rcpt");
        // AppendTo runs before the body of answer, so its error is already filled when the report
        // is made.
        answer(receipt.AppendTo(path.GetString(), &error));
    });
}
