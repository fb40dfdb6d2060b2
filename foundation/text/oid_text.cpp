#include "foundation/text/oid_text.h"

#include <cstdint>
#include <cstring>

namespace {

const unsigned char kOidTag = 6;

// Reads one base-128 subidentifier at *position < length. False for one
// cut off by the end of the content, one not in its shortest form (a
// leading 0x80 group), and one past 32 bits, which would otherwise come
// back as another arc.
bool ReadSubidentifier(const unsigned char* bytes, size_t length, size_t* position, uint32_t* value)
{
    if (bytes[*position] == 0x80)
        return false;
    uint32_t v = 0;
    while (*position < length) {
        unsigned char b = bytes[(*position)++];
        if (v > (UINT32_MAX >> 7))
            return false;
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            *value = v;
            return true;
        }
    }
    return false;
}

size_t PutBase128(uint32_t value, unsigned char* out)
{
    int groups = 1;
    while (groups < 5 && (value >> (7 * groups)) != 0)
        ++groups;
    if (out != nullptr) {
        for (int i = 0; i < groups; ++i) {
            unsigned char b = static_cast<unsigned char>((value >> (7 * (groups - 1 - i))) & 0x7F);
            if (i != groups - 1)
                b |= 0x80;
            out[i] = b;
        }
    }
    return size_t(groups);
}

size_t PutDerLength(size_t length, unsigned char* out)
{
    if (length < 128) {
        if (out != nullptr)
            out[0] = static_cast<unsigned char>(length);
        return 1;
    }
    int n = 0;
    for (size_t rest = length; rest != 0; rest >>= 8)
        ++n;
    if (out != nullptr) {
        out[0] = static_cast<unsigned char>(0x80 + n);
        for (int i = 0; i < n; ++i)
            out[1 + i] = static_cast<unsigned char>(length >> (8 * (n - 1 - i)));
    }
    return size_t(1 + n);
}

}  // namespace

VString OidToText(const unsigned char* bytes, size_t length, bool header)
{
    VString text;
    if (bytes == nullptr)
        return text;
    const unsigned char* content = bytes;
    size_t contentLength = length;
    if (header) {
        if (length < 2 || bytes[0] != kOidTag)
            return text;
        size_t position = 2;
        size_t declared = bytes[1];
        if (declared & 0x80) {
            size_t n = declared & 0x7F;
            if (n == 0 || n > sizeof(size_t) || position + n > length)
                return text;
            declared = 0;
            for (size_t i = 0; i < n; ++i)
                declared = (declared << 8) | bytes[position++];
        }
        if (declared > length - position)
            return text;
        content = bytes + position;
        contentLength = declared;
    }
    if (contentLength == 0)
        return text;

    // The first subidentifier is read in base 128 like the others, so that
    // arcs written by TextToOid (2.100 as 129, 52) read back.
    size_t position = 0;
    uint32_t first;
    if (!ReadSubidentifier(content, contentLength, &position, &first))
        return text;
    if (first < 80)
        text.FormatMessage("%1!u!.%2!u!", first / 40, first % 40);
    else
        text.FormatMessage("%1!u!.%2!u!", 2u, first - 80);
    while (position < contentLength) {
        uint32_t value;
        if (!ReadSubidentifier(content, contentLength, &position, &value))
            return VString();
        VString arc;
        arc.FormatMessage(".%1!u!", value);
        text += arc;
    }
    return text;
}

VString TextToOid(const char* text, bool header)
{
    VString out;
    if (text == nullptr || *text == '\0')
        return out;
    // Components: non-empty runs of decimal digits, nothing else (no sign).
    const size_t kMaxArcs = 128;
    uint32_t arcs[kMaxArcs];
    size_t count = 0;
    const char* p = text;
    for (;;) {
        const char* dot = strchr(p, '.');
        size_t length = dot != nullptr ? size_t(dot - p) : strlen(p);
        if (length == 0 || count == kMaxArcs)
            return out;
        uint64_t value = 0;
        for (size_t i = 0; i < length; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return out;
            value = value * 10 + uint64_t(p[i] - '0');
            if (value > UINT32_MAX)
                return out;   // refused rather than reduced to another arc
        }
        arcs[count++] = uint32_t(value);
        if (dot == nullptr)
            break;
        p = dot + 1;
    }
    if (count < 2)
        return out;
    // The first two arcs share one subidentifier (X.690 8.19.4): the first
    // arc is 0 to 2 and, below 2, the second under 40, or the bytes would
    // read back as another identifier. The sum must fit 32 bits too.
    if (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40) || uint64_t(40) * arcs[0] + arcs[1] > UINT32_MAX)
        return out;

    // Two passes: count, then write into a string of exactly that size.
    size_t contentLength = 0;
    for (int pass = 0; pass < 2; ++pass) {
        unsigned char* buffer = nullptr;
        size_t total = contentLength;
        if (header)
            total += 1 + PutDerLength(contentLength, nullptr);
        if (pass == 1)
            buffer = reinterpret_cast<unsigned char*>(out.GetBuffer(int(total)));
        size_t position = 0;
        if (pass == 1 && header) {
            buffer[position++] = kOidTag;
            position += PutDerLength(contentLength, buffer + position);
        }
        size_t written = 0;
        written += PutBase128(40 * arcs[0] + arcs[1], buffer ? buffer + position + written : nullptr);
        for (size_t i = 2; i < count; ++i)
            written += PutBase128(arcs[i], buffer ? buffer + position + written : nullptr);
        if (pass == 0)
            contentLength = written;
        else
            out.SetLength(int(position + written));
    }
    return out;
}
