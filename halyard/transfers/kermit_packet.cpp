/*
 * Turns Kermit fields and file bytes into packets and back, keeping no state but the CRC table. On
 * the way out EncodeData fills a data field and BuildPacket adds header and check; on the way in
 * ScanPacket verifies the bytes and DecodeData undoes the prefixes. Both ends must use the same
 * check type and prefixes, which they settle by exchanging the fields that EncodeParameters writes
 * and DecodeParameters reads.
 */
#include "halyard/transfers/kermit_packet.h"

namespace Halyard {
namespace Kermit {

uint16_t Crc(const uint8_t* data, size_t length)
{
    static uint16_t table[256];
    // The table is filled once, on the first call, by the initializer of a static; the language
    // makes concurrent first calls wait for it.
    static bool built = [] {
        for (int i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0x8408) : static_cast<uint16_t>(c >> 1);
            table[i] = c;
        }
        return true;
    }();
    (void)built;
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

std::string BlockCheck(int type, const uint8_t* data, size_t length)
{
    std::string check;
    // The 16 bits are split 4, 6 and 6, so each part fits a printable character: 0xFFFF becomes
    // 15, 63, 63, sent as "/__".
    if (type == 3) {
        uint16_t crc = Crc(data, length);
        check.push_back(tochar((crc >> 12) & 15));
        check.push_back(tochar((crc >> 6) & 63));
        check.push_back(tochar(crc & 63));
        return check;
    }
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += data[i];
    if (type == 2) {
        sum &= 0xFFF;
        check.push_back(tochar((sum >> 6) & 63));
        check.push_back(tochar(sum & 63));
    } else {
        // Bits 6 and 7 are folded into the low six so that they still count: a sum of 200 adds 3,
        // and 203 & 63 is 11, sent as '+'.
        check.push_back(tochar((sum + ((sum & 192) >> 6)) & 63));
    }
    return check;
}

std::string BuildPacket(char type, int sequence, const std::string& data, int checkType, int peerMaxl)
{
    std::string p(1, static_cast<char>(MARK));
    // The normal length counts sequence, type, data and check: 10 data bytes with a one-character
    // check give 13. It can't pass 94, as 94 + 32 is 126, the last printable character.
    int normal = static_cast<int>(data.size()) + checkType + 2;
    if (normal <= peerMaxl && normal <= 94) {
        p.push_back(tochar(normal));
        p.push_back(tochar(sequence % 64));
        p.push_back(type);
    } else {
        // The extended length counts data and check only, in two base-95 digits: 1000 bytes with a
        // check of 3 make 1003, which is 10 and 53. The 0 in the length place marks this form.
        int extended = static_cast<int>(data.size()) + checkType;
        p.push_back(tochar(0));
        p.push_back(tochar(sequence % 64));
        p.push_back(type);
        p.push_back(tochar(extended / 95));
        p.push_back(tochar(extended % 95));
        // Covers the five characters after MARK, so that a receiver can verify the length before
        // it waits for that much data.
        p += BlockCheck(1, reinterpret_cast<const uint8_t*>(p.data()) + 1, 5);
    }
    p += data;
    // Every byte but MARK is covered, in an extended packet the header check too.
    p += BlockCheck(checkType, reinterpret_cast<const uint8_t*>(p.data()) + 1, p.size() - 1);
    return p;
}

Scan ScanPacket(const uint8_t* b, size_t available, int checkType, Packet* out, size_t* length)
{
    // The shortest packet is MARK, length, sequence, type and check; with fewer bytes the reads of
    // b[1] to b[3] could run past the input.
    if (available < static_cast<size_t>(checkType) + 4)
        return Scan::Incomplete;
    uint8_t len = b[1], seq = b[2], type = b[3];
    // A space is the extended form's zero length. 35 stands for 3, the least a normal packet can
    // count: sequence, type and one check character. Sequences 0 to 63 travel as 32 to 95.
    if (!(len == ' ' || (len >= 35 && len <= 126)) || seq < 32 || seq > 95 || type < 'A' || type > 'Z')
        return Scan::Bad;
    size_t header, dataLength;
    if (len == ' ') {
        if (available < 7)
            return Scan::Incomplete;
        // The header check is tested before the length is used; a damaged length could otherwise
        // hold the scan at Incomplete, waiting for bytes that never come.
        if (BlockCheck(1, b + 1, 5)[0] != static_cast<char>(b[6]) || b[4] < 32 || b[5] < 32)
            return Scan::Bad;
        int total = unchar(b[4]) * 95 + unchar(b[5]) - checkType;
        if (total < 0 || total > kMaxData)
            return Scan::Bad;
        header = 7;
        dataLength = static_cast<size_t>(total);
    } else {
        int l = unchar(len);
        // A length below checkType + 2 would turn negative in the subtraction below and become a
        // huge size_t.
        if (l > 80 + 14 || l < checkType + 2)
            return Scan::Bad;
        header = 4;
        dataLength = static_cast<size_t>(l - checkType - 2);
    }
    size_t whole = header + dataLength + static_cast<size_t>(checkType);
    if (available < whole)
        return Scan::Incomplete;
    std::string check(reinterpret_cast<const char*>(b) + header + dataLength, static_cast<size_t>(checkType));
    if (BlockCheck(checkType, b + 1, header + dataLength - 1) != check)
        return Scan::Bad;
    // The results are written only after the check has matched; Incomplete and Bad leave out and
    // length as they were.
    out->type = static_cast<char>(type);
    out->sequence = unchar(seq);
    out->data.assign(reinterpret_cast<const char*>(b) + header, dataLength);
    out->check = check;
    *length = whole;
    return Scan::Good;
}

Parameters LocalParameters(char chkt)
{
    Parameters p;
    p.maxl = 80;
    p.time = 10;
    p.qbin = 'Y';
    p.chkt = chkt;
    p.rept = '~';
    p.capas = kCapLong | kCapAttributes;
    p.maxlx = 4095;
    return p;
}

// The fields are known by their position alone, so their order is fixed. padc goes through ctl
// because it may be a control character: 0 is sent as '@'. A maxlx of 4095 splits into 43 and 10.
std::string EncodeParameters(const Parameters& p)
{
    std::string d;
    d.push_back(tochar(p.maxl));
    d.push_back(tochar(p.time));
    d.push_back(tochar(p.npad));
    d.push_back(static_cast<char>(ctl(static_cast<uint8_t>(p.padc))));
    d.push_back(tochar(p.eol));
    d.push_back(p.qctl);
    d.push_back(p.qbin);
    d.push_back(p.chkt);
    d.push_back(p.rept);
    d.push_back(tochar(p.capas));
    d.push_back(tochar(p.window));
    d.push_back(tochar(p.maxlx / 95));
    d.push_back(tochar(p.maxlx % 95));
    return d;
}

// Data may stop after any field; what is missing keeps the default from Parameters.
Parameters DecodeParameters(const std::string& data)
{
    Parameters p;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
    size_t n = data.size(), i = 0;
    auto have = [&](size_t k) { return k < n; };
    if (have(0)) {
        p.maxl = unchar(d[0]);
        p.maxl = p.maxl < 20 ? 20 : p.maxl > 94 ? 94 : p.maxl;
    }
    if (have(1))
        p.time = unchar(d[1]);
    if (have(2))
        p.npad = unchar(d[2]) < 0 ? 0 : unchar(d[2]);
    if (have(3))
        p.padc = static_cast<char>(ctl(d[3]));
    if (have(4))
        p.eol = static_cast<char>(unchar(d[4]));
    if (have(5))
        p.qctl = static_cast<char>(d[5]);
    if (have(6))
        p.qbin = static_cast<char>(d[6]);
    if (have(7))
        p.chkt = static_cast<char>(d[7]);
    if (have(8))
        p.rept = static_cast<char>(d[8]);
    i = 9;
    if (have(i)) {
        p.capas = unchar(d[i]);
        // A set low bit in a capability byte says that another follows. Only the first is kept,
        // but the rest must be stepped over to find the window field.
        while (have(i) && (unchar(d[i]) & 1))
            ++i;  // further capability bytes
        ++i;
    }
    if (have(i))
        p.window = unchar(d[i]);
    // The extended length sits after the window field and is read only if both digits are there.
    // 9024 is 94 * 95 + 94, the most that two digits can express.
    if ((p.capas & kCapLong) && have(i + 2)) {
        int x = unchar(d[i + 1]) * 95 + unchar(d[i + 2]);
        p.maxlx = x < 95 ? 95 : x > 9024 ? 9024 : x;
    }
    return p;
}

namespace {

// One byte with its prefixes.
void EncodeByte(uint8_t c, const Prefixes& x, std::string* out)
{
    // The eighth-bit prefix goes before the control prefix, the order DecodeData expects: with '&'
    // and '#', 0x8D becomes "&#M". Without an eighth-bit prefix the high bit stays in the byte.
    if (x.qbin && (c & 0x80)) {
        out->push_back(x.qbin);
        c &= 0x7F;
    }
    uint8_t low = c & 0x7F;
    if (low < 32 || low == 127) {
        out->push_back(x.qctl);
        c = ctl(c);
    } else if (low == static_cast<uint8_t>(x.qctl) || (x.qbin && low == static_cast<uint8_t>(x.qbin)) ||
               (x.rept && low == static_cast<uint8_t>(x.rept))) {
        // A data byte that looks like a prefix in use is quoted but not changed, so '#' is sent as
        // "##".
        out->push_back(x.qctl);
    }
    out->push_back(static_cast<char>(c));
}

}  // namespace

size_t EncodeData(const uint8_t* bytes, size_t count, const Prefixes& x, bool text, size_t maxData, std::string* out)
{
    size_t i = 0;
    while (i < count) {
        std::string piece;
        size_t taken = 1;
        uint8_t c = bytes[i];
        if (text && c == '\n') {
            EncodeByte('\r', x, &piece);
            EncodeByte('\n', x, &piece);
        } else {
            size_t run = 1;
            if (x.rept) {
                // Runs stop at 94, the largest count one printable character can carry. From four
                // equal bytes on the prefix saves room: "aaaa" becomes "~$a".
                while (i + run < count && run < 94 && bytes[i + run] == c)
                    ++run;
            }
            if (run > 3) {
                piece.push_back(x.rept);
                piece.push_back(tochar(static_cast<int>(run)));
                EncodeByte(c, x, &piece);
                taken = run;
            } else {
                EncodeByte(c, x, &piece);
            }
        }
        // A piece goes in whole or not at all, so no prefix is parted from its character at a
        // packet's end. The size test includes what out already held.
        if (out->size() + piece.size() > maxData)
            break;
        *out += piece;
        i += taken;
    }
    return i;
}

bool DecodeData(const std::string& data, const Prefixes& x, std::string* out)
{
    size_t i = 0, n = data.size();
    while (i < n) {
        int repeat = 1;
        // Prefixes are taken off in the order they were put on: repeat count, eighth bit, control.
        if (x.rept && data[i] == x.rept) {
            if (i + 1 >= n)
                return false;
            repeat = unchar(static_cast<uint8_t>(data[i + 1]));
            i += 2;
            if (i >= n)
                return false;
        }
        uint8_t high = 0;
        if (x.qbin && data[i] == x.qbin) {
            high = 0x80;
            if (++i >= n)
                return false;
        }
        uint8_t c = static_cast<uint8_t>(data[i]);
        if (c == static_cast<uint8_t>(x.qctl)) {
            if (++i >= n)
                return false;
            c = static_cast<uint8_t>(data[i]);
            uint8_t low = c & 0x7F;
            // Only '?' to '_' stand for control characters; anything else after the prefix is a
            // quoted literal. So "#M" gives CR, while "##" gives '#'.
            if (low >= 0x3F && low <= 0x5F)
                c = ctl(c);
        }
        ++i;
        if (repeat > 0)
            out->append(static_cast<size_t>(repeat), static_cast<char>(c | high));
    }
    return true;
}

}  // namespace Kermit
}  // namespace Halyard
