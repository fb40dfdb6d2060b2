/*
 * Converts between UTF-8 and wide strings, and from locale text to UTF-8 by way of a wide string.
 * The conversions work in two passes over the same input: the first, without a buffer, finds the
 * size, and the second fills a buffer of that size. The forms that return a string give what they
 * can or an empty string, while those that return bool report failure and then leave the output as
 * it was.
 */
#include "foundation/text/utf8_strings.h"

#include <exception>

#include "foundation/text/charset_conversion.h"

VUnicodeString Utf8ToUnicode(const char* input, size_t length, size_t* consumed)
{
    size_t units = 0, used = 0;
    VUnicodeString result;
    if (input && length) {
        try {
            // The counts go out through pointers, so they remain usable when the decoder throws.
            VDecodeUTF8(nullptr, 0, &units, input, length, &used);
        } catch (const std::exception&) {
            // the units counted before the error are the size
        }
        if (units != 0) {
            wchar_t* buffer = result.GetBuffer(int(units));
            size_t written = 0;
            try {
                VDecodeUTF8(buffer, units, &written, input, length, &used);
            } catch (const std::exception&) {
                // keep what was written before the error
            }
            result.SetLength(int(written));
        }
    }
    if (consumed)
        *consumed = used;
    return result;
}

VUnicodeString Utf8ToUnicode(const char* input, size_t length)
{
    return Utf8ToUnicode(input, length, nullptr);
}

bool Utf8ToUnicode(const char* input, size_t length, VUnicodeString& output)
{
    // Null is accepted just with length zero.
    if (!input && length)
        return false;
    try {
        size_t units = 0, used = 0;
        VDecodeUTF8(nullptr, 0, &units, input, length, &used);
        // Bytes left over mean the input ends inside a sequence, which this strict form refuses.
        if (used != length)
            return false;  // incomplete tail
        VUnicodeString result(L"", output.GetKind());
        if (units != 0) {
            wchar_t* buffer = result.GetBuffer(int(units));
            size_t written = 0;
            VDecodeUTF8(buffer, units, &written, input, length, &used);
            result.SetLength(int(written));
        }
        // Assigned after both passes succeeded, so a failure cannot leave half a result.
        output = result;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Encodes into a fresh string of the given kind; false on IllegalSequence.
bool Encode(const wchar_t* text, size_t length, int kind, VString& result)
{
    result = VString("", kind);
    if (!text || length == 0)
        return true;
    try {
        size_t consumed = 0;
        const size_t count = VEncodeUTF8(nullptr, 0, text, length, &consumed);
        if (count == 0)
            return true;
        char* buffer = result.GetBuffer(int(count + 1));
        const size_t written = VEncodeUTF8(buffer, count, text, length, &consumed);
        result.SetLength(int(written));
        return true;
    } catch (const IllegalSequence&) {
        return false;
    }
}

}  // namespace

VString UnicodeToUtf8(const wchar_t* text, size_t length)
{
    VString result;
    // An illegal sequence and empty input look the same to the caller here; the bool form tells
    // them apart.
    if (!Encode(text, length, kStringNormal, result))
        return VString();
    return result;
}

bool UnicodeToUtf8(const wchar_t* text, size_t length, VString& output)
{
    VString result;
    if (!Encode(text, length, output.GetKind(), result))
        return false;
    output = result;
    return true;
}

VString LocaleToUtf8(const char* text, size_t length)
{
    // The length must fit an int.
    VUnicodeString wide(text, int(length), kStringNormal);
    return UnicodeToUtf8(wide.GetString(), size_t(wide.GetLength()));
}
