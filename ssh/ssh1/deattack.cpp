/*
 * Looks for an 8-byte block that occurs twice, or that equals the IV, and reports it only if the
 * pattern of its occurrences brings the CRC to zero. Detect compares short input pair by pair and
 * finds repeats in longer input through a hash table of block indexes; in both cases CheckCrc
 * gives the verdict. The table is kept between calls on the same object and only grows.
 */
#include "ssh/ssh1/deattack.h"

#include <algorithm>
#include <cstring>

#include "ssh/crypto/crc32.h"

namespace SSH1 {

namespace {

const uint32_t kBlock = 8;
const uint16_t kEmpty = 0xFFFF;
const uint16_t kIvSlot = 0xFFFE;

uint32_t CrcStep(uint32_t crc, uint32_t b)
{
    const uint32_t v = crc ^ b;
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return Crc32Update(bytes, 4, 0);
}

uint32_t HashOf(const unsigned char* block)
{
    return (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) | (uint32_t(block[2]) << 8) | block[3];
}

bool SameBlock(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, kBlock) == 0; }

}  // namespace

bool Deattack::CheckCrc(const unsigned char* block, const unsigned char* data, uint32_t length,
                        const unsigned char* iv)
{
    uint32_t crc = 0;
    if (iv && SameBlock(block, iv)) {
        crc = CrcStep(crc, 1);
        crc = CrcStep(crc, 0);
    }
    for (const unsigned char* c = data; c + kBlock <= data + length; c += kBlock) {
        // Eight bytes are two CRC words: the first is 1 where the block occurs and 0 elsewhere,
        // the second is 0.
        crc = CrcStep(crc, SameBlock(block, c) ? 1 : 0);
        crc = CrcStep(crc, 0);
    }
    return crc == 0;
}

int Deattack::Detect(const unsigned char* data, uint32_t length, const unsigned char* iv)
{
    const uint32_t blocks = length / kBlock;
    // One and a half slots per block leave free slots, so probing ends. Growing by four keeps the
    // size a power of two for the mask: 2732 blocks want 4098 slots, so 4096 becomes 16384.
    const uint32_t wanted = (blocks * 3) / 2;
    if (m_size < wanted) {
        uint32_t n = m_size * 4;
        while (n < wanted)
            n *= 4;
        m_size = n;
        m_table.assign(m_size, kEmpty);
    } else if (m_table.empty()) {
        m_table.assign(m_size, kEmpty);
    }

    const unsigned char* end = data + blocks * kBlock;
    if (length <= 7 * kBlock) {
        for (const unsigned char* c = data; c < end; c += kBlock) {
            if (iv && SameBlock(c, iv))
                return CheckCrc(c, data, length, iv) ? 1 : 0;
            for (const unsigned char* d = data; d < c; d += kBlock) {
                if (SameBlock(c, d)) {
                    if (CheckCrc(c, data, length, iv))
                        return 1;
                    // CheckCrc depends on the contents of c alone, so another match would give the
                    // same answer.
                    break;
                }
            }
        }
        return 0;
    }

    const uint32_t mask = m_size - 1;
    // Old entries are indexes into the previous call's data.
    std::fill(m_table.begin(), m_table.end(), kEmpty);
    if (iv)
        m_table[HashOf(iv) & mask] = kIvSlot;
    // Indexes must stay below kIvSlot; a body of kMaxPacketBody bytes has 32768 blocks.
    uint16_t j = 0;
    for (const unsigned char* c = data; c < end; c += kBlock, ++j) {
        uint32_t h = HashOf(c) & mask;
        bool repeated = false;
        while (m_table[h] != kEmpty) {
            const unsigned char* named = m_table[h] == kIvSlot ? iv : data + uint32_t(m_table[h]) * kBlock;
            if (SameBlock(c, named)) {
                repeated = true;
                break;
            }
            h = (h + 1) & mask;
        }
        if (repeated && CheckCrc(c, data, length, iv))
            return 1;
        // h is a free slot or, after a repeat that CheckCrc turned down, the slot of the equal
        // block, which now names the later copy.
        m_table[h] = j;
    }
    return 0;
}

}  // namespace SSH1
