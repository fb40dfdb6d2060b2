/*
 * Computes a CRC-32 one byte at a time from a 256-entry table; the running value goes in and comes
 * back, so data may be fed in pieces by chaining calls.
 */
#include "ssh/crypto/crc32.h"

namespace SSH1 {

namespace {

struct Crc32Table {
    uint32_t entries[256];
    Crc32Table()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};

}  // namespace

uint32_t Crc32Update(const void* data, size_t length, uint32_t crc)
{
    // Built on the first call and shared afterwards.
    static const Crc32Table table;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = table.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace SSH1
