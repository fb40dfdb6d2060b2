// An SFTP ATTRS block as a server sends it; the first byte picks the
// protocol version (3 to 6).
#include "filesystems/sftp_attributes.h"
#include "fuzz_support.h"
#include "ssh/transport/ssh_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SSH2::SSHPacket packet(data + 1, int32_t(size - 1));
    SSH2::SftpAttributes attributes(3 + data[0] % 4);
    if (!attributes.Decode(packet))
        return 0;
    for (SSH2::SftpTimeKind kind : {SSH2::kSftpAccessTime, SSH2::kSftpCreateTime, SSH2::kSftpModifyTime,
                                    SSH2::kSftpChangeTime})
        attributes.GetFileTime(kind);
    SSH2::SSHPacket again(0, false);
    attributes.Encode(again);
    return 0;
}
