#include "halyard/emulation/line_feeds_ahead.h"

#include <string.h>

namespace Halyard {

namespace {

const uint64_t kOnes = 0x0101010101010101ull;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");

// 0x80 in each byte of `w` that is zero, exactly: no borrow marks the
// byte above a zero, so the marks can be counted.
uint64_t ZeroBytes(uint64_t w)
{
    const uint64_t low7 = kOnes * 0x7F;
    return ~(((w & low7) + low7) | w | low7);
}

// The marks of ZeroBytes counted.
int Marks(uint64_t zeros)
{
    return int(((zeros >> 7) * kOnes) >> 56);
}

}  // namespace

int CountLineFeedsAhead(const uint8_t* data, size_t length, uint8_t mask, bool csi8)
{
    const uint64_t wordMask = kOnes * mask;
    int n = 0;
    for (size_t i = 0; i < length; ++i) {
        // A screenful of text goes by eight bytes at a time up to the next
        // byte that starts a sequence: only the line feeds are counted.
        while (length - i >= 8) {
            uint64_t w;
            memcpy(&w, data + i, sizeof w);
            w &= wordMask;
            uint64_t starts = ZeroBytes(w ^ (kOnes * 0x1B)) | (csi8 ? ZeroBytes(w ^ (kOnes * 0x9B)) : 0);
            uint64_t feeds = ZeroBytes(w ^ (kOnes * '\n'));
            if (starts) {
                // The bytes before the first one (the words are little-endian).
                int before = __builtin_ctzll(starts) / 8;
                n += Marks(feeds & ((uint64_t(1) << (8 * before)) - 1));
                i += before;
                break;
            }
            n += Marks(feeds);
            i += 8;
        }
        if (i >= length)
            break;
        uint8_t b = data[i] & mask;
        if (b == '\n') {
            ++n;
        } else if (b == 0x1B || (b == 0x9B && csi8)) {
            // Only colour changes are passed over; any other sequence ends the count.
            size_t j = i + 1;
            if (b == 0x1B) {
                if (j >= length || (data[j] & 0x7F) != '[')
                    break;
                ++j;
            }
            while (j < length && (((data[j] & 0x7F) >= '0' && (data[j] & 0x7F) <= '9') || (data[j] & 0x7F) == ';'))
                ++j;
            if (j >= length || (data[j] & 0x7F) != 'm')
                break;
            i = j;
        }
    }
    return n;
}

}  // namespace Halyard
