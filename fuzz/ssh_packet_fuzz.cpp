// The SSH wire types: each input byte picks the next field to read (byte,
// boolean, integers, string, name-list, mpint, UTF-8 text, nested string)
// from the bytes after the picks; the stream feeder takes the same bytes.
#include <cryptopp/integer.h>

#include "foundation/text/vunicode_string.h"
#include "fuzz_support.h"
#include "ssh/transport/ssh_packet.h"

namespace {

bool ReadField(SSH2::SSHPacket& packet, unsigned char pick, int depth)
{
    switch (pick % 12) {
    case 0: { unsigned char v; return packet.GetByte(v); }
    case 1: { bool v; return packet.GetBoolean(v); }
    case 2: { uint32_t v; return packet.GetUInt32(v); }
    case 3: { uint64_t v; return packet.GetUInt64(v); }
    case 4: { VString v; return packet.GetString(v); }
    case 5: { VString v; return packet.GetShortString(v); }
    case 6: { CryptoPP::Integer v; return packet.GetMpint(v); }
    case 7: { VUnicodeString v; return packet.GetUtf8String(v, pick & 0x80); }
    case 8: { unsigned char buffer[64]; uint32_t n = 0; return packet.GetStringBounded(buffer, n, sizeof buffer); }
    case 9: { unsigned char buffer[64]; uint32_t n = 0; return packet.GetStringInto(buffer, n, sizeof buffer); }
    case 10: {
        SSH2::SSHPacket inner;
        if (!packet.GetStringAsPacket(inner))
            return false;
        SSH2::SSHPacketNoThrowGuard guard(inner);
        for (int i = 0; i < 4 && depth < 4; i++)
            if (!ReadField(inner, (unsigned char)(pick >> 4) + i, depth + 1))
                break;
        return true;
    }
    default: { uint32_t length; unsigned char padding; return packet.GetPacketHeader(length, padding); }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t picks = 1 + data[0] % 16;
    if (picks >= size)
        return 0;
    const uint8_t* fields = data + 1 + picks;
    int32_t length = int32_t(size - 1 - picks);
    {
        SSH2::SSHPacket packet(fields, length);
        SSH2::SSHPacketNoThrowGuard guard(packet);
        for (size_t i = 0; i < picks; i++)
            if (!ReadField(packet, data[1 + i], 0))
                break;
    }
    {
        // Readers outside a guard raise the packet error instead.
        SSH2::SSHPacket packet(fields, length);
        try {
            for (size_t i = 0; i < picks; i++)
                ReadField(packet, data[1 + i], 0);
        } catch (const SSH2::SSHPacketError&) {
        }
    }
    {
        SSH2::SSHPacket stream(0, false);
        stream.Feed(fields, length);
    }
    return 0;
}
