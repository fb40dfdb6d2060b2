#include "ssh/transport/extension_info.h"

#include <cstring>

#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

const char kExtInfoClient[] = "ext-info-c";

bool ParseExtensionInfo(SSHPacket& packet, ExtensionInfo& info)
{
    SSHPacketNoThrowGuard guard(packet);
    uint32_t count = 0;
    if (!packet.GetUInt32(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Each extension takes at least its two length words.
        if (packet.GetLength() - packet.GetReadPosition() < 8)
            return false;
        VString name, value;
        if (!packet.GetString(name) || !packet.GetString(value))
            return false;
        if (name == "server-sig-algs") {
            info.hasServerSigAlgs = true;
            info.serverSigAlgs = value;
        }
    }
    return true;
}

bool ListHasName(const VString& list, const char* name)
{
    const char* text = list.GetString() ? list.GetString() : "";
    size_t length = strlen(name);
    for (const char* at = text; *at;) {
        const char* end = strchr(at, ',');
        size_t itemLength = end ? size_t(end - at) : strlen(at);
        if (itemLength == length && strncmp(at, name, length) == 0)
            return true;
        if (!end)
            break;
        at = end + 1;
    }
    return false;
}

}  // namespace SSH2
