/*
 * Reads TFTP datagrams into structs and builds the server's own, keeping no state between calls.
 * The three builders share one layout: opcode, a second 16-bit number, then an optional tail. A
 * parser that does not answer kOk may have filled part of its output, such as the opcode, so
 * callers look at the result first.
 */
#include "halyard/tftp/tftp_packet.h"

#include <cerrno>
#include <cstring>

#include "foundation/containers/packet.h"

namespace Halyard {

namespace {

IBuffer* NewPacketBuffer(uint16_t opcode, uint16_t number, const void* tail, uint32_t tailLength)
{
    VBasicBuffer* buffer = new VBasicBuffer(4 + tailLength);
    uint8_t* out = buffer->GetData();
    // Both numbers go out high byte first: kTftpData with block 258 starts with the bytes 0, 3, 1,
    // 2.
    out[0] = uint8_t(opcode >> 8);
    out[1] = uint8_t(opcode);
    out[2] = uint8_t(number >> 8);
    out[3] = uint8_t(number);
    if (tailLength)
        memcpy(out + 4, tail, tailLength);
    buffer->SetDataLength(4 + tailLength);
    return buffer;
}

}  // namespace

TftpParse ParseTftpRequest(const uint8_t* data, uint32_t length, TftpRequest& request)
{
    VUnknownPointer<VPacket> packet(new VPacket(VByteRange{length, data}));
    if (!packet->ReadUInt16(&request.opcode))
        return TftpParse::kMalformed;
    // Checked before the strings, so a stray ACK counts as an illegal operation rather than as
    // malformed.
    if (request.opcode != kTftpRead && request.opcode != kTftpWrite)
        return TftpParse::kIllegalOperation;
    if (!packet->ReadString(request.fileName, NulTerminated) || !packet->ReadString(request.mode, NulTerminated))
        return TftpParse::kMalformed;
    return TftpParse::kOk;
}

TftpParse ParseTftpTransferPacket(const uint8_t* data, uint32_t length, TftpTransferPacket& packet)
{
    VUnknownPointer<VPacket> reader(new VPacket(VByteRange{length, data}));
    if (!reader->ReadUInt16(&packet.opcode))
        return TftpParse::kMalformed;
    if (packet.opcode == kTftpError) {
        if (!reader->ReadUInt16(&packet.number) || !reader->ReadString(packet.message, NulTerminated))
            return TftpParse::kMalformed;
        return TftpParse::kOk;
    }
    if (packet.opcode != kTftpData && packet.opcode != kTftpAck)
        return TftpParse::kOk;
    if (!reader->ReadUInt16(&packet.number))
        return TftpParse::kMalformed;
    // Both 16-bit reads succeeded, so length is at least 4 and the subtraction cannot wrap; a bare
    // ACK gives 0. The pointer refers to the caller's bytes, which must outlive the packet.
    packet.data = data + 4;
    packet.dataLength = length - 4;
    return TftpParse::kOk;
}

uint16_t TftpErrorForCode(uint32_t code)
{
    switch (code) {
    case ENOENT:
        return 1;
    case EACCES:
        return 2;
    case ENOSPC:
        return 3;
    case kMsgTftpIllegalOperation:
        return 4;
    case kMsgTftpUnknownTransferId:
        return 5;
    case EEXIST:
        return 6;
    default:
        return 0;
    }
}

IBuffer* BuildTftpError(uint16_t error, const char* text)
{
    // The extra byte sends the terminating NUL: "abc" makes a tail of 4 bytes and a packet of 8.
    return NewPacketBuffer(kTftpError, error, text, uint32_t(strlen(text) + 1));
}

IBuffer* BuildTftpAck(uint16_t block)
{
    return NewPacketBuffer(kTftpAck, block, nullptr, 0);
}

IBuffer* BuildTftpData(uint16_t block, const uint8_t* data, uint32_t length)
{
    return NewPacketBuffer(kTftpData, block, data, length);
}

bool IsTftpNameInsideFolder(const char* name)
{
    if (!name || !*name || *name == '/')
        return false;
    for (const char* part = name;;) {
        // Whole components are compared: "a/../b" is refused at its second part, while "a..b" is a
        // single part of four characters and passes.
        const char* slash = strchr(part, '/');
        size_t length = slash ? size_t(slash - part) : strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (!slash)
            return true;
        part = slash + 1;
    }
}

}  // namespace Halyard
