// The integer parsers that read numbers in server replies, listings and
// stored files. Every parser reads the text in its narrow and its wide
// form: both must agree on the answer, the value and the length used, and
// a decimal prefix parser on a text without its extras must agree with
// strtoull.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/text/number_parse.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

struct Texts {
    std::string narrow;
    std::wstring wide;
};

template <typename Value>
void Agree(const Texts& t, bool okA, bool okB, Value a, Value b, size_t usedA, size_t usedB)
{
    Check(okA == okB);
    Check(a == b);
    if (okA) {
        Check(usedA == usedB);
        Check(usedA <= t.narrow.size());
    }
}

template <typename Value>
void Prefix(const Texts& t, bool (*narrow)(const char*, Value*, size_t*), bool (*wide)(const wchar_t*, Value*, size_t*))
{
    Value a = 7, b = 7;
    size_t usedA = 99, usedB = 99;
    bool okA = narrow(t.narrow.c_str(), &a, &usedA);
    bool okB = wide(t.wide.c_str(), &b, &usedB);
    Agree(t, okA, okB, a, b, usedA, usedB);
}

template <typename Value>
void InBase(const Texts& t, int base, bool (*narrow)(const char*, Value*, size_t*, int),
            bool (*wide)(const wchar_t*, Value*, size_t*, int))
{
    Value a = 7, b = 7;
    size_t usedA = 99, usedB = 99;
    bool okA = narrow(t.narrow.c_str(), &a, &usedA, base);
    bool okB = wide(t.wide.c_str(), &b, &usedB, base);
    Agree(t, okA, okB, a, b, usedA, usedB);
}

template <typename Value>
void Strict(const Texts& t, bool (*narrow)(const char*, Value*), bool (*wide)(const wchar_t*, Value*))
{
    Value a = 7, b = 7;
    Check(narrow(t.narrow.c_str(), &a) == wide(t.wide.c_str(), &b));
    Check(a == b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;
    // Bytes as they come; the wide form widens each (Latin-1), so both hold
    // the same characters where the tests of white space and digits agree.
    Texts t;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            break;
        // The character tests of the two forms differ above ASCII (the
        // locale's iswspace), so the wide text keeps to it.
        char c = char(data[i] & 0x7f);
        if (c == 0)
            c = ' ';
        t.narrow += c;
        t.wide += wchar_t(c);
    }
    const int base = size ? (data[0] % 3 == 0 ? 16 : data[0] % 3 == 1 ? 8 : 10) : 10;

    InBase<uint32_t>(t, base, ParseUInt32, ParseUInt32);
    InBase<uint32_t>(t, base, ParseULong, ParseULong);
    InBase<uint64_t>(t, base, ParseUInt64, ParseUInt64);
    Prefix<int32_t>(t, ParseInt32, ParseInt32);
    Prefix<uint16_t>(t, ParseUInt16, ParseUInt16);
    Prefix<uint32_t>(t, ParseOctalULong, ParseOctalULong);
    Prefix<uint32_t>(t, ParseHexUInt32, ParseHexUInt32);
    int32_t ignoring = 0, ignoringW = 0;
    using Int32Rest = bool (*)(const char*, int32_t*);
    using Int32RestW = bool (*)(const wchar_t*, int32_t*);
    Check(Int32Rest(ParseInt32)(t.narrow.c_str(), &ignoring) == Int32RestW(ParseInt32)(t.wide.c_str(), &ignoringW));
    Check(ignoring == ignoringW);

    Strict<uint32_t>(t, StringToUInt32, StringToUInt32);
    Strict<uint32_t>(t, StringToULong, StringToULong);
    Strict<uint64_t>(t, StringToUInt64, StringToUInt64);
    Strict<int32_t>(t, StringToInt32, StringToInt32);
    Strict<uint16_t>(t, StringToUInt16, StringToUInt16);
    Strict<uint32_t>(t, OctalStringToULong, OctalStringToULong);
    Strict<uint32_t>(t, OctalStringToUInt32, OctalStringToUInt32);
    Strict<uint64_t>(t, HexStringToUInt64, HexStringToUInt64);
    Strict<uint32_t>(t, AnyBaseStringToULong, AnyBaseStringToULong);
    Strict<uint32_t>(t, AnyBaseStringToUInt32, AnyBaseStringToUInt32);

    Check(IsDecimalNumber(t.narrow.c_str()) == IsDecimalNumber(t.wide.c_str()));
    for (size_t i = 0; i <= t.narrow.size(); ++i)
        Check(IsBlankFrom(t.narrow.c_str(), i) == IsBlankFrom(t.wide.c_str(), i));
    for (char c : t.narrow)
        Check(IsDigitChar(c) == IsDigitChar(wchar_t(c)) && IsSpaceChar(c) == IsSpaceCharW(wchar_t(c)));

    // Digits alone, in decimal: the value strtoull gives when it fits.
    size_t digits = 0;
    while (digits < t.narrow.size() && t.narrow[digits] >= '0' && t.narrow[digits] <= '9')
        ++digits;
    if (digits > 0) {
        const std::string number = t.narrow.substr(0, digits);
        errno = 0;
        unsigned long long expected = strtoull(number.c_str(), nullptr, 10);
        uint64_t value = 0;
        size_t used = 0;
        bool ok = ParseUInt64(number.c_str(), &value, &used, 10);
        Check(ok == (errno != ERANGE));
        if (ok)
            Check(value == expected && used == digits);
    }
    return 0;
}
