// A transfer receipt as the other side of a transfer delivers it: reading
// must never run past the bytes, a receipt read must write back to the
// same bytes (without what follows it), and its checks and text form must
// not fail on any field values.
#include <cstdlib>
#include <cstring>

#include "halyard/sftp/transfer_receipt.h"
#include "ssh/transport/ssh_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SSH2::SSHPacket in(data, int32_t(size));
    TransferReceipt receipt;
    if (!receipt.ReadBinary(in))
        return 0;
    SSH2::SSHPacket out(256, false);
    receipt.WriteBinary(out, true);
    if (size_t(out.GetDataLength()) > size || memcmp(out.GetPointerAt(0), data, size_t(out.GetDataLength())) != 0)
        abort();
    VReportMessageParams error;
    receipt.Verify(receipt.contentHash, &error);
    receipt.FormatText();
    return 0;
}
