// An SFTP ATTRS block as a server sends it; the first byte picks the
// protocol version (3 to 6). Then, as a download keeps them, the owner and
// group ("name@domain" from version 4 on) are turned into local accounts,
// the permissions mapped, and everything applied to a scratch file whose
// attributes are read back.
#include <fcntl.h>
#include <unistd.h>

#include "filesystems/sftp_attributes.h"
#include "filesystems/sftp_local_files.h"
#include "fuzz_support.h"
#include "ssh/transport/ssh_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SSH2::SSHPacket packet(data + 1, int32_t(size - 1));
    const int version = 3 + data[0] % 4;
    SSH2::SftpAttributes attributes(version);
    if (!attributes.Decode(packet))
        return 0;
    for (SSH2::SftpTimeKind kind : {SSH2::kSftpAccessTime, SSH2::kSftpCreateTime, SSH2::kSftpModifyTime,
                                    SSH2::kSftpChangeTime})
        attributes.GetFileTime(kind);
    SSH2::SSHPacket again(0, false);
    attributes.Encode(again);

    SSH2::TranslationHelper names;
    int32_t id = 0;
    if (SSH2::NameToId(attributes.owner, false, &names, &id))
        SSH2::IdToName(id, false);
    if (SSH2::NameToId(attributes.group, true, &names, &id))
        SSH2::IdToName(id, true);
    SSH2::ToLocalName(attributes.owner);
    SSH2::NormalizePrincipal(attributes.group);
    SSH2::SftpAttributes local = attributes;
    local.ToFilePermissions(&names);
    static const std::string path = fuzz::WriteScratchFile("downloaded", nullptr, 0);
    int fd = open(path.c_str(), O_RDWR | O_TRUNC);
    if (fd < 0)
        abort();
    local.ApplyToLocalFile(fd, path.c_str());
    SSH2::SftpAttributes back(version);
    back.FromLocalFile(fd);
    close(fd);
    return 0;
}
