#include "halyard/runtime/locale_text.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "foundation/base/platform_utils.h"

namespace Halyard {

namespace {

const uint32_t kBufferTooSmall = 0xE10C0007;

}  // namespace

int MultiByteToWide(uint32_t, uint32_t, const char* bytes, int length, wchar_t* out, int count)
{
    if (length < 0)
        length = int(strlen(bytes)) + 1;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    int produced = 0;
    for (int at = 0; at < length;) {
        wchar_t ch;
        size_t used = mbrtowc(&ch, bytes + at, size_t(length - at), &state);
        if (used == size_t(-1) || used == size_t(-2))
            return 0;
        if (used == 0)  // the NUL
            used = 1;
        if (count) {
            if (produced >= count) {
                SetErrno(kBufferTooSmall);
                return 0;
            }
            out[produced] = ch;
        }
        ++produced;
        at += int(used);
    }
    return produced;
}

int WideToMultiByte(uint32_t, uint32_t, const wchar_t* text, int length, char* out, int size)
{
    if (length < 0)
        length = int(wcslen(text)) + 1;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    int produced = 0;
    char encoded[MB_LEN_MAX];
    for (int at = 0; at < length; ++at) {
        size_t used = wcrtomb(encoded, text[at], &state);
        if (used == size_t(-1))
            return 0;
        if (size) {
            if (produced + int(used) > size) {
                SetErrno(kBufferTooSmall);
                return 0;
            }
            memcpy(out + produced, encoded, used);
        }
        produced += int(used);
    }
    return produced;
}

bool IsLeadByte(int codePage, uint8_t byte)
{
    if (codePage == -1) {
        mbstate_t state;
        memset(&state, 0, sizeof state);
        wchar_t ch;
        const char single = char(byte);
        return mbrtowc(&ch, &single, 1, &state) == size_t(-2);
    }
    return (byte >= 0x80 && byte <= 0x9F) || byte >= 0xE0;
}

}  // namespace Halyard
