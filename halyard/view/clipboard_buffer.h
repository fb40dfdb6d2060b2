// A snapshot of the clipboard text for a paste or a script: zero-terminated
// wide characters with every line end as CR LF, and in the "TWK_TEXT" format
// the typographic dashes and double quotes turned into ASCII.
//
//   VUnknownPointer<ClipboardBuffer> buffer(new ClipboardBuffer(kClipboardReplacing, false));
//   VUnicodeString text;
//   buffer->GetText(text);
#pragma once

#include <QString>

#include <memory>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "foundation/reports/report_message.h"

class IClipboardBuffer : public IUnknown {
public:
    // The first character of the zero-terminated text; null without one.
    virtual const wchar_t* GetData() = 0;
    virtual void GetText(VUnicodeString& text) = 0;
    // Always true: each character takes four bytes.
    virtual bool IsWideText() = 0;
};

namespace Halyard {

// The treatments; any other value is the plain one.
const int kClipboardPlain = 0;
const int kClipboardReplacing = 2;

class ClipboardBuffer : public VUnknown<IClipboardBuffer> {
public:
    // Reads the clipboard (the X11 selection when `selection` and the
    // platform has one). UI thread only.
    ClipboardBuffer(int treatment, bool selection);
    // The same conversion over a given text.
    ClipboardBuffer(const QString& text, int treatment);

    const wchar_t* GetData() override { return m_text.get(); }
    void GetText(VUnicodeString& text) override;
    bool IsWideText() override { return true; }
    bool IsValid() const { return m_text != nullptr; }
    std::u32string ToU32String() const;

private:
    void Take(QString text, int treatment);

    std::unique_ptr<wchar_t[]> m_text;
    size_t m_length = 0;
};

// "" and "CF_UNICODETEXT": plain; "TWK_TEXT": replacing; exact spelling.
// False for any other name.
bool ClipboardTreatmentOf(const VString& format, int* treatment);

// The format of a script's Clipboard object.
class ClipboardFormat {
public:
    static const char* DefaultFormat() { return ""; }
    static const char* TwkTextFormat() { return "TWK_TEXT"; }
    static const char* UnicodeTextFormat() { return "CF_UNICODETEXT"; }

    void Reset() { m_value.clear(); }
    std::u32string Get() const { return m_value; }
    // False, the value kept, for a name no format has; `error` then holds
    // 0xE11D002B with the name and the two valid ones.
    bool Set(const std::u32string& name, VReportMessageParams& error);

private:
    std::u32string m_value;
};

}  // namespace Halyard
