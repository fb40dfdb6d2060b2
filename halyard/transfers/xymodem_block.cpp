/*
 * Builds and checks the packets of both protocols and packs and unpacks Ymodem's block 0, keeping
 * no state between calls. BuildBlock and VerifyBlock must agree on the layout: three leading
 * bytes, the data, then the check over the data alone. HeaderData and ParseHeader are the matching
 * pair for the contents of block 0.
 */
#include "halyard/transfers/xymodem_block.h"

#include "halyard/transfers/transfer_host.h"
#include "halyard/transfers/zmodem_frame.h"

namespace Halyard {
namespace XYModem {

uint8_t Checksum(const uint8_t* data, size_t length)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}

std::string BuildBlock(uint8_t header, uint8_t number, const uint8_t* data, size_t length, bool crc, uint8_t pad)
{
    size_t size = DataLength(header);
    std::string block;
    block.reserve(PacketLength(header, crc));
    block.push_back(static_cast<char>(header));
    block.push_back(static_cast<char>(number));
    block.push_back(static_cast<char>(255 - number));
    block.append(reinterpret_cast<const char*>(data), length < size ? length : size);
    // The size less 3 is the count of data bytes copied: 100 bytes in a 128-byte block get 28
    // pads.
    block.append(size - (block.size() - 3), static_cast<char>(pad));
    const uint8_t* body = reinterpret_cast<const uint8_t*>(block.data()) + 3;
    if (crc) {
        uint16_t c = Zmodem::Crc16(body, size);
        block.push_back(static_cast<char>(c >> 8));
        block.push_back(static_cast<char>(c & 0xFF));
    } else {
        block.push_back(static_cast<char>(Checksum(body, size)));
    }
    return block;
}

Verdict VerifyBlock(const std::string& packet, uint8_t expected, bool crc)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(packet.data());
    // Matching the exact length here keeps every index below inside the packet.
    if (packet.size() < 4 || (p[0] != SOH && p[0] != STX) || packet.size() != PacketLength(p[0], crc))
        return Verdict::Bad;
    if (static_cast<uint8_t>(p[1] + p[2]) != 0xFF)
        return Verdict::Bad;
    size_t size = DataLength(p[0]);
    // A CRC run over the data and its own two check bytes, high byte first, comes to 0 when they
    // match.
    bool checked = crc ? Zmodem::Crc16(p + 3, size + 2) == 0 : Checksum(p + 3, size) == p[3 + size];
    if (!checked)
        return Verdict::Bad;
    if (p[1] == expected)
        return Verdict::Good;
    // The cast makes block numbers wrap: with 0 expected, 255 is the duplicate. A repeat that
    // arrived damaged was already turned away as Bad.
    return p[1] == static_cast<uint8_t>(expected - 1) ? Verdict::Duplicate : Verdict::Bad;
}

std::string HeaderData(const std::string& name, const std::string& information, size_t blockSize)
{
    // The 2 leaves room for both NULs: 14 characters of information in a 128-byte block allow a
    // name of 112.
    size_t room = blockSize > information.size() + 2 ? blockSize - information.size() - 2 : 0;
    std::string data = name.substr(0, room);
    data.push_back('\0');
    data += information.substr(0, blockSize - data.size() - 1);
    data.push_back('\0');
    data.resize(blockSize, '\0');
    return data;
}

FileHeader ParseHeader(const uint8_t* data, size_t length)
{
    FileHeader header;
    std::string text(reinterpret_cast<const char*>(data), length);
    size_t nul = text.find('\0');
    header.name = text.substr(0, nul);
    if (nul == std::string::npos || header.name.empty())
        return header;
    std::string information = text.substr(nul + 1);
    information = information.substr(0, information.find('\0'));
    size_t at = 0;
    uint64_t mtime = 0, mode = 0;
    // The fields are positional, so each is read only when the one before it parsed; the rest keep
    // their defaults. The size is decimal, the time and mode are octal, and a mode of 100644 is
    // kept as 0644.
    if (ParseInfoField(information, &at, 10, &header.size)) {
        header.sizeKnown = true;
        if (ParseInfoField(information, &at, 8, &mtime)) {
            header.mtime = mtime;
            if (ParseInfoField(information, &at, 8, &mode))
                header.mode = static_cast<uint32_t>(mode & 0777);
        }
    }
    return header;
}

}  // namespace XYModem
}  // namespace Halyard
