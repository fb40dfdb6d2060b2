/*
 * Encode turns three bytes into four characters and Decode reverses it through a table that all
 * codecs share and the constructor builds. Both work in the caller's buffer and advance the
 * caller's cursor, so input can be handled in pieces. The two free functions each make one codec
 * call over their whole input.
 */
#include "foundation/text/base64.h"

#include <atomic>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The high bit cannot clash with a decoded value, which is at most 63.
const unsigned char kNotInAlphabet = 0x80;

unsigned char g_decode[128];
std::atomic<bool> g_decodeReady(false);

void BuildDecodeTable()
{
    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // filled table.
    if (g_decodeReady.load(std::memory_order_acquire))
        return;
    // A local static is initialised once, and other threads arriving meanwhile wait for it, so the
    // table has one writer.
    static const bool built = [] {
        for (unsigned char& entry : g_decode)
            entry = kNotInAlphabet;
        for (int i = 0; i < 64; ++i)
            g_decode[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
        // Padding must count as a significant character, so it gets a value; Decode tells it from
        // 'A', also 0, by the character itself.
        g_decode[static_cast<unsigned char>('=')] = 0;
        g_decodeReady.store(true, std::memory_order_release);
        return true;
    }();
    (void)built;
}

unsigned char Value(unsigned char c)
{
    return c < 128 ? g_decode[c] : kNotInAlphabet;
}

}  // namespace

Base64Codec::Base64Codec()
{
    BuildDecodeTable();
}

bool Base64Codec::Encode(char* buffer, unsigned* length, const unsigned char** cursor,
                         unsigned* remaining) const
{
    unsigned room = *length;
    unsigned written = 0;
    const unsigned char* in = *cursor;
    unsigned left = *remaining;
    // Every group checks its room, the first one too.
    while (left >= 3 && room - written >= 4) {
        // The bytes 4D 61 6E split into the six-bit values 19, 22, 5 and 46, written as "TWFu".
        buffer[written++] = kAlphabet[in[0] >> 2];
        buffer[written++] = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
        buffer[written++] = kAlphabet[((in[1] & 0x0F) << 2) | (in[2] >> 6)];
        buffer[written++] = kAlphabet[in[2] & 0x3F];
        in += 3;
        left -= 3;
    }
    bool ok;
    // A whole group is left over only when the loop ran out of room.
    if (left > 2) {
        ok = false;
    } else if (left == 0) {
        ok = true;
    } else if (room - written >= 4) {
        // The tail still takes four characters: 4D alone gives "TQ==", 4D 61 gives "TWE=".
        buffer[written++] = kAlphabet[in[0] >> 2];
        if (left == 1) {
            buffer[written++] = kAlphabet[(in[0] & 0x03) << 4];
            buffer[written++] = '=';
        } else {
            buffer[written++] = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
            buffer[written++] = kAlphabet[(in[1] & 0x0F) << 2];
        }
        buffer[written++] = '=';
        in += left;
        left = 0;
        ok = true;
    } else {
        ok = false;
    }
    *cursor = in;
    *remaining = left;
    *length = written;
    return ok;
}

void Base64Codec::Decode(unsigned char* buffer, unsigned* length, const unsigned char** cursor,
                         unsigned* remaining) const
{
    unsigned room = *length;
    unsigned written = 0;
    const unsigned char* in = *cursor;
    unsigned left = *remaining;
    while (left > 3 && written < room) {
        unsigned char group[4];
        bool padding[4] = {false, false, false, false};
        int found = 0;
        unsigned used = 0;
        // Skipped characters count in `used` but not in `found`, so a group may span more than
        // four characters, or come up short when the text ends.
        while (found < 4 && used < left) {
            unsigned char c = in[used++];
            unsigned char v = Value(c);
            if (v == kNotInAlphabet)
                continue;
            padding[found] = c == '=';
            group[found++] = v;
        }
        // Two significant characters carry one whole byte, three carry two and four carry three;
        // "TWE=" has padding in the last place and gives two. Fewer than two give none, yet their
        // characters are still consumed.
        unsigned bytes;
        if (found < 2)
            bytes = 0;
        else if (found < 3 || padding[2])
            bytes = 1;
        else if (found < 4 || padding[3])
            bytes = 2;
        else
            bytes = 3;
        // A group that does not fit is left for the caller rather than lost.
        if (bytes > room - written)
            break;
        // Places the text did not fill become zero bits, so the bits below never use unset values.
        for (int i = found; i < 4; ++i)
            group[i] = 0;
        uint32_t bits = (uint32_t(group[0]) << 18) | (uint32_t(group[1]) << 12) |
                        (uint32_t(group[2]) << 6) | group[3];
        if (bytes >= 1)
            buffer[written++] = static_cast<unsigned char>(bits >> 16);
        if (bytes >= 2)
            buffer[written++] = static_cast<unsigned char>(bits >> 8);
        if (bytes >= 3)
            buffer[written++] = static_cast<unsigned char>(bits);
        in += used;
        left -= used;
    }
    *cursor = in;
    *remaining = left;
    *length = written;
}

bool Base64Encode(VString& out, const unsigned char* data, unsigned length)
{
    Base64Codec codec;
    // Rounds up to whole groups: 3 bytes need 4 characters, 4 bytes need 8.
    unsigned size = (length + 2) / 3 * 4;
    char* buffer = out.GetBuffer(int(size));
    const unsigned char* cursor = data;
    unsigned remaining = length;
    // Goes in as the buffer's size and comes back as the characters written.
    unsigned written = size;
    bool ok = codec.Encode(buffer, &written, &cursor, &remaining);
    out.SetLength(int(written));
    return ok;
}

bool Base64Decode(unsigned char* buffer, unsigned* length, const VString& text)
{
    Base64Codec codec;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text.GetString());
    unsigned remaining = unsigned(text.GetLength());
    codec.Decode(buffer, length, &cursor, &remaining);
    return remaining == 0;
}
