// TFTP datagrams as the server and its transactions read them: a request
// on the server port and a DATA, ACK or ERROR on a transfer port. A request
// read must hold its two strings; a name let through must have no ".."
// component and no leading "/"; a packet the server builds must read back
// as it was built.
#include <cstdlib>
#include <cstring>
#include <string>

#include "halyard/tftp/tftp_packet.h"

using namespace Halyard;

namespace {

bool HasParentComponent(const std::string& name)
{
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        if (name.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..")
            return true;
        if (slash == std::string::npos)
            return false;
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TftpRequest request;
    TftpParse parsed = ParseTftpRequest(data, uint32_t(size), request);
    if (parsed == TftpParse::kOk) {
        std::string name = request.fileName.GetString();
        if (size < 4 || (request.opcode != kTftpRead && request.opcode != kTftpWrite))
            abort();
        if (IsTftpNameInsideFolder(name.c_str()) && (name.empty() || name[0] == '/' || HasParentComponent(name)))
            abort();
    }

    TftpTransferPacket packet;
    if (ParseTftpTransferPacket(data, uint32_t(size), packet) == TftpParse::kOk &&
        (packet.opcode == kTftpData || packet.opcode == kTftpAck)) {
        if (packet.dataLength + 4 != size)
            abort();
        VUnknownPointer<IBuffer> rebuilt(BuildTftpData(packet.number, packet.data, packet.dataLength));
        if (rebuilt->GetDataLength() != size || memcmp(rebuilt->GetData() + 2, data + 2, size - 2) != 0)
            abort();
    }

    // The error the server would send with the datagram as its text.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    VUnknownPointer<IBuffer> error(BuildTftpError(uint16_t(size), text.c_str()));
    TftpTransferPacket back;
    if (ParseTftpTransferPacket(error->GetData(), error->GetDataLength(), back) != TftpParse::kOk ||
        back.opcode != kTftpError || back.number != uint16_t(size) || text != back.message.GetString())
        abort();
    return 0;
}
