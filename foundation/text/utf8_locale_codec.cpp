#include "foundation/text/utf8_locale_codec.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <vector>

namespace {

const int kInvalid = -1;
const int kCutShort = -2;   // the input ends inside a sequence

bool IsContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// One character from its first byte `b`, `src` past it. Its length on
// success, with src past its last byte; otherwise src stays.
int DecodeOne(unsigned char b, const unsigned char*& src, const unsigned char* end, std::vector<ushort>& out)
{
    if (b < 0x80) {
        out.push_back(b);
        return 1;
    }
    int needed;
    uint32_t least;
    uint32_t c;
    if (b <= 0xC1)
        return kInvalid;   // a continuation byte, or the start of an overlong pair
    if (b < 0xE0) {
        needed = 2;
        least = 0x80;
        c = b & 0x1F;
    } else if (b < 0xF0) {
        needed = 3;
        least = 0x800;
        c = b & 0x0F;
    } else if (b < 0xF5) {
        needed = 4;
        least = 0x10000;
        c = b & 0x07;
    } else {
        return kInvalid;
    }
    long available = end - src;
    if (available < needed - 1) {
        // What is there already shows whether the rest could still come.
        if (available > 0 && !IsContinuation(src[0]))
            return kInvalid;
        if (available > 1 && !IsContinuation(src[1]))
            return kInvalid;
        return kCutShort;
    }
    for (int i = 0; i < needed - 1; ++i) {
        if (!IsContinuation(src[i]))
            return kInvalid;
        c = (c << 6) | (src[i] & 0x3F);
    }
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return kInvalid;
    if (c < 0x10000) {
        out.push_back(ushort(c));
    } else {
        out.push_back(ushort(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(ushort(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    src += needed - 1;
    return needed;
}

// The toolkit copies runs of ASCII past its decoder, and only characters the
// decoder saw end its search for a byte order mark, which a state keeps; so
// here, run for run. True when that reached the end; else src is at the
// first other byte of a run and nextAscii past the last.
bool CopyAsciiRuns(const unsigned char*& nextAscii, const unsigned char*& src, const unsigned char* end,
                   std::vector<ushort>& out)
{
    // Copies the run of `size` bytes at src up to its first byte that is not
    // ASCII; true when it had one.
    auto stopsShort = [&](int size) {
        const unsigned char* other = std::find_if(src, src + size, [](unsigned char b) { return b >= 0x80; });
        if (other == src + size)
            return false;
        const unsigned char* last = src + size - 1;
        while (*last < 0x80)
            --last;
        out.insert(out.end(), src, other);
        nextAscii = last + 1;
        src = other;
        return true;
    };
    for (; end - src >= 16; src += 16) {
        if (stopsShort(16))
            return false;
        out.insert(out.end(), src, src + 16);
    }
    // Then eight bytes, copied only up to a byte that is not ASCII: eight
    // ASCII bytes go to the decoder after all.
    if (end - src >= 8 && stopsShort(8))
        return false;
    return src == end;
}

// One UTF-16 unit `u`, `src` past it: 0, or kInvalid, or kCutShort for a
// surrogate at the end.
int EncodeOne(ushort u, QByteArray& out, const ushort*& src, const ushort* end)
{
    if (u < 0x80) {
        out.append(char(u));
        return 0;
    }
    if (u < 0x800) {
        out.append(char(0xC0 | (u >> 6)));
    } else {
        if (u < 0xD800 || u > 0xDFFF) {
            out.append(char(0xE0 | (u >> 12)));
        } else {
            if (src == end)
                return kCutShort;
            ushort low = *src;
            if (u > 0xDBFF || low < 0xDC00 || low > 0xDFFF)
                return kInvalid;
            ++src;
            uint32_t c = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (low - 0xDC00);
            out.append(char(0xF0 | ((c >> 18) & 0x0F)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            u = ushort(c);
        }
        out.append(char(0x80 | ((u >> 6) & 0x3F)));
    }
    out.append(char(0x80 | (u & 0x3F)));
    return 0;
}

}  // namespace

QByteArray Utf8LocaleCodec::name() const
{
    return "UTF-8";
}

int Utf8LocaleCodec::mibEnum() const
{
    return 106;
}

QString Utf8LocaleCodec::convertToUnicode(const char* in, int length, ConverterState* state) const
{
    bool headerDone = false;
    ushort replacement = 0xFFFD;
    int invalid = 0;
    int res;
    std::vector<ushort> out;
    out.reserve(size_t(length) + 2);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* end = src + length;

    if (state) {
        headerDone = (state->flags & IgnoreHeader) != 0;
        if (state->flags & ConvertInvalidToNull)
            replacement = 0;
        if (state->remainingChars) {
            // The sequence the last call ended in, with what this input adds.
            unsigned char pending[4] = {};
            int kept = state->remainingChars;
            int taken = int(std::min<long>(4 - kept, end - src));
            memcpy(pending, &state->state_data[0], size_t(kept));
            memcpy(pending + kept, src, size_t(taken));
            const unsigned char* next = pending + 1;
            res = DecodeOne(pending[0], next, pending + kept + taken, out);
            if (res == kInvalid || (res == kCutShort && length == 0)) {
                ++invalid;
                out.push_back(replacement);
            } else if (res == kCutShort) {
                state->remainingChars = kept + taken;
                memcpy(&state->state_data[0], pending, size_t(kept + taken));
                return QString();
            } else if (!headerDone && res >= 0) {
                headerDone = true;
                if (out.back() == 0xFEFF)
                    out.pop_back();
            }
            if (res >= 0)
                src += res - kept;
        }
    }

    res = 0;
    const unsigned char* nextAscii = src;
    const unsigned char* start = src;
    while (res >= 0 && src < end) {
        if (src >= nextAscii && CopyAsciiRuns(nextAscii, src, end, out))
            break;
        unsigned char b = *src++;
        res = DecodeOne(b, src, end, out);
        if (!headerDone && res >= 0) {
            headerDone = true;
            // A byte order mark counts only at the very start.
            if (src == start + 3 && out.back() == 0xFEFF)
                out.pop_back();
        }
        if (res == kInvalid) {
            res = 0;
            ++invalid;
            out.push_back(replacement);
        }
    }

    if (!state && res == kCutShort) {
        out.push_back(0xFFFD);
        while (src++ < end)
            out.push_back(0xFFFD);
    }
    if (state) {
        state->invalidChars += invalid;
        if (headerDone)
            state->flags |= IgnoreHeader;
        if (res == kCutShort) {
            --src;
            state->remainingChars = int(end - src);
            memcpy(&state->state_data[0], src, size_t(end - src));
        } else {
            state->remainingChars = 0;
        }
    }
    return QString(reinterpret_cast<const QChar*>(out.data()), int(out.size()));
}

QByteArray Utf8LocaleCodec::convertFromUnicode(const QChar* in, int length, ConverterState* state) const
{
    char replacement = '?';
    int surrogateHigh = -1;
    if (state) {
        if (state->flags & ConvertInvalidToNull)
            replacement = 0;
        if (state->remainingChars)
            surrogateHigh = int(state->state_data[0]);
    }
    QByteArray out;
    out.reserve(3 * length + 3);
    if (state && !(state->flags & IgnoreHeader))
        out.append("\xEF\xBB\xBF", 3);

    int invalid = 0;
    const ushort* src = reinterpret_cast<const ushort*>(in);
    const ushort* const end = src + length;
    while (src != end) {
        ushort u;
        if (surrogateHigh != -1) {
            u = ushort(surrogateHigh);
            surrogateHigh = -1;
        } else {
            u = *src++;
        }
        int res = EncodeOne(u, out, src, end);
        if (res >= 0)
            continue;
        if (res == kInvalid) {
            ++invalid;
            out.append(replacement);
        } else {
            surrogateHigh = u;
            break;
        }
    }

    if (state) {
        state->invalidChars += invalid;
        state->flags |= IgnoreHeader;
        state->remainingChars = 0;
        if (surrogateHigh >= 0) {
            state->remainingChars = 1;
            state->state_data[0] = uint(surrogateHigh);
        }
    }
    return out;
}

bool KeepAsciiLocaleAsUtf8()
{
    // The C and POSIX locales read ASCII alone, and a name outside it decodes
    // to nothing. As many current tools do, their character type is UTF-8
    // instead: ASCII reads byte for byte as before, and such names keep their
    // bytes. Any other locale, UTF-8 or not, stays as the environment set it.
    const char* codeset = nl_langinfo(CODESET);
    const char* ctype = setlocale(LC_CTYPE, nullptr);
    if (codeset == nullptr || strcmp(codeset, "ANSI_X3.4-1968") != 0 || ctype == nullptr ||
        (strcmp(ctype, "C") != 0 && strcmp(ctype, "POSIX") != 0))
        return false;
    return setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

void UseOwnCodecForUtf8Locale()
{
    setlocale(LC_ALL, "");
    KeepAsciiLocaleAsUtf8();
    const char* codeset = nl_langinfo(CODESET);
    // Registered with the toolkit, which deletes it at exit.
    if (codeset != nullptr && strcmp(codeset, "UTF-8") == 0)
        QTextCodec::setCodecForLocale(new Utf8LocaleCodec);
}
