// Named text codecs over the toolkit's codecs, classified by the kind of
// encoding, with the system's own code page 437 codec.
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class QTextCodec;

// Kinds of encoding.
const int kTextCodecSingleByte = 1;
const int kTextCodecEastAsian = 2;   // multi-byte East Asian
const int kTextCodecOther = 4;       // UTF-8, the locale's, everything else

class ITextCodec : public IUnknown {
public:
    virtual bool FromUnicodeString(VString& out, const wchar_t* text) = 0;
    // Characters the encoding lacks become the codec's replacement character.
    // True when the input was empty or the output is not.
    virtual bool FromUnicode(VString& out, const wchar_t* text, int length) = 0;
    virtual bool ToUnicodeString(VUnicodeString& out, const char* bytes) = 0;
    // The output is replaced only when the decoded text is not empty.
    virtual bool ToUnicode(VUnicodeString& out, const char* bytes, int length) = 0;
    // *length: the buffer's capacity in wide characters in, the decoded
    // length in UTF-16 units out. A result that does not fit sets the last
    // error 0xE10C0007 and fails.
    virtual bool ToUnicodeBuffer(wchar_t* buffer, int* length, const char* bytes, int count) = 0;
    virtual int32_t GetKind() = 0;
};

namespace CommonUI {

class VTextCodec : public VUnknown<ITextCodec> {
public:
    VTextCodec(QTextCodec* codec, int kind);   // the codec is not owned

    bool FromUnicodeString(VString& out, const wchar_t* text) override;
    bool FromUnicode(VString& out, const wchar_t* text, int length) override;
    bool ToUnicodeString(VUnicodeString& out, const char* bytes) override;
    bool ToUnicode(VUnicodeString& out, const char* bytes, int length) override;
    bool ToUnicodeBuffer(wchar_t* buffer, int* length, const char* bytes, int count) override;
    int32_t GetKind() override { return m_kind; }

private:
    QTextCodec* m_codec;
    int m_kind;
};

}  // namespace CommonUI

// Null or empty: the locale's codec. "OEM" or "CP437" (any case): code page
// 437. Otherwise the toolkit's codec of that name, or null when it has none.
CommonUI::VTextCodec* CreateTextCodec(const char* name);

// The names of the built-in table that can be created, in table order.
void GetAvailableTextCodecNames(VArray<VString>& names);
// Every codec name the toolkit offers, sorted ignoring case.
void GetToolkitTextCodecNames(VArray<VString>& names);
