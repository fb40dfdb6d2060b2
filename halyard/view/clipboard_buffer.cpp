/*
 * Turns the clipboard's or a caller's text into a private wide-character array, and checks the
 * format names that choose the conversion. Both constructors go through Take, which does all the
 * work once, so the getters only read the stored array and later clipboard changes do not reach
 * it. ClipboardTreatmentOf maps a format name to a treatment number, while ClipboardFormat::Set
 * keeps a name only if it is one of the same three.
 */
#include "halyard/view/clipboard_buffer.h"

#include <QApplication>
#include <QClipboard>
#include <QRegExp>

#include <cstring>


namespace Halyard {

namespace {

const uint32_t kMessageBadClipboardFormat = 0xE11D002B;

// Compiled once and kept for the process.
const QRegExp& LineEnds()
{
    static const QRegExp* pattern = new QRegExp("(\\r\\n|\\n)", Qt::CaseSensitive, QRegExp::RegExp);
    return *pattern;
}

}  // namespace

ClipboardBuffer::ClipboardBuffer(int treatment, bool selection)
{
    QString text;
    if (QClipboard* clipboard = QApplication::clipboard()) {
        bool useSelection = selection && clipboard->supportsSelection();
        text = clipboard->text(useSelection ? QClipboard::Selection : QClipboard::Clipboard);
    }
    Take(text, treatment);
}

ClipboardBuffer::ClipboardBuffer(const QString& text, int treatment) { Take(text, treatment); }

void ClipboardBuffer::Take(QString text, int treatment)
{
    // The CR LF alternative comes first, so an existing pair is matched whole and stays one line
    // end; "a\nb" grows from 3 characters to 4.
    text.replace(LineEnds(), "\r\n");
    // Going through UTF-32 gives each code point one element, so a character outside the BMP is
    // not split into surrogates.
    std::u32string wide = text.toStdU32String();
    m_length = wide.size();
    m_text.reset(new wchar_t[m_length + 1]);
    for (size_t i = 0; i < m_length; ++i)
        m_text[i] = wchar_t(wide[i]);
    m_text[m_length] = 0;
    if (treatment != kClipboardReplacing)
        return;
    // Each replacement is one character for one, so m_length stays right.
    for (size_t i = m_length; i-- > 0;) {
        wchar_t& c = m_text[i];
        if (c == 0x2013 || c == 0x2014)
            c = L'-';
        else if (c == 0x201C || c == 0x201D)
            c = L'"';
    }
}

void ClipboardBuffer::GetText(VUnicodeString& text)
{
    text = m_text ? VUnicodeString(m_text.get(), int(m_length), kStringNormal) : VUnicodeString();
}

std::u32string ClipboardBuffer::ToU32String() const
{
    std::u32string text;
    for (size_t i = 0; m_text && i < m_length; ++i)
        text += char32_t(m_text[i]);
    return text;
}

bool ClipboardTreatmentOf(const VString& format, int* treatment)
{
    const char* name = format.GetString();
    *treatment = kClipboardPlain;
    if (!*name || strcmp(name, ClipboardFormat::UnicodeTextFormat()) == 0)
        return true;
    if (strcmp(name, ClipboardFormat::TwkTextFormat()) == 0) {
        *treatment = kClipboardReplacing;
        return true;
    }
    return false;
}

bool ClipboardFormat::Set(const std::u32string& name, VReportMessageParams& error)
{
    // The empty name is accepted as well, and on success the caller's error is left untouched.
    if (name.empty() || name == U"TWK_TEXT" || name == U"CF_UNICODETEXT") {
        m_value = name;
        return true;
    }
    error.Reset(kMessageBadClipboardFormat);
    error.AddArgument(QString::fromStdU32String(name).toUtf8().constData());
    error.AddArgument(TwkTextFormat());
    error.AddArgument(UnicodeTextFormat());
    return false;
}

}  // namespace Halyard
