// The view's clipboard: the selection buffer, plain and rich text copies,
// and the edit commands' state.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"

#include "halyard/view/clipboard_buffer.h"
#include "widgets/helpers/font_conversion.h"

namespace Halyard {

const uint32_t kMsgClipboardFailed = 0xE10002B8;   // "The clipboard could not be opened.\n"

static QString ToQString(const std::u32string& text)
{
    return QString::fromUcs4(reinterpret_cast<const uint*>(text.data()), int(text.size()));
}

// Writes the selection buffer only, leaving the ordinary clipboard alone, and does nothing on
// platforms without such a buffer.
void TermView::SetSelectionText(const std::u32string& text)
{
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard && clipboard->supportsSelection())
        clipboard->setText(ToQString(text), QClipboard::Selection);
}

// Fills `report` only when it returns false. An empty `rich` means a plain text copy.
bool TermView::SetClipboardContents(const std::u32string& text, const std::u32string& rich,
                                    VReportMessageParams& report)
{
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        report.Reset(kMsgClipboardFailed);
        return false;
    }
    if (rich.empty()) {
        clipboard->setText(ToQString(text));
        return true;
    }
    // Both forms go into one object because each call that sets the clipboard replaces its
    // contents. The clipboard takes ownership of the object, so it is not deleted here.
    QMimeData* data = new QMimeData;
    QString document = ToQString(rich);
    data->setData("text/richtext", document.toUtf8());
    data->setText(ToQString(text));
    clipboard->setMimeData(data);
    return true;
}

void TermView::CopyText(const std::u32string& text, const std::u32string& rich)
{
    VReportMessageParams report;
    if (!SetClipboardContents(text, rich, report) && frame_)
        frame_->ShowError(VString(report.GetTextNoNewline()));
}

// Gives id 0 for the default text format and 2 for TWK_TEXT, ignoring case. An unknown name also
// leaves 0 in `id`, so callers must test the result.
bool TermView::LookupClipboardFormat(const VString& name, int* id)
{
    QString format = QString::fromUtf8(name.GetString());
    *id = 0;
    if (format.isEmpty() || format.compare("CF_UNICODETEXT", Qt::CaseInsensitive) == 0)
        return true;
    if (format.compare("TWK_TEXT", Qt::CaseInsensitive) == 0) {
        *id = 2;
        return true;
    }
    return false;
}

bool TermView::OpenUrl(const std::u32string& url) { return frame_ && frame_->OpenUrl(ToQString(url)); }

void TermView::ShowWarning(const VString& text)
{
    if (frame_)
        frame_->ShowError(text);
}

void TermView::ShowStatusText(const VString& text)
{
    if (frame_)
        frame_->SetStatusText(text);
}

bool TermView::CanCopyPaste()
{
    TermSessionQt* session = GetSession();
    return display_->HasSelection() && session && session->IsConnected() && !session->IsLocked();
}

bool TermView::CanPaste()
{
    TermSessionQt* session = GetSession();
    QClipboard* clipboard = QApplication::clipboard();
    // text() is empty when the clipboard holds only something like an image, which turns pasting
    // off.
    return session && session->IsConnected() && !session->IsLocked() && clipboard && !clipboard->text().isEmpty();
}

// Copy and paste are reported as available whatever the state; the other three are worked out from
// the session, selection, clipboard and frame.
void TermView::RefreshEditState()
{
    emit UpdateEditCopy(true);
    emit UpdateEditPaste(true);
    emit UpdateEditPasteAsQuotation(CanPaste());
    emit UpdateEditCopyPaste(CanCopyPaste());
    emit UpdatePrintSelection(CanPrintSelection());
}

bool TermView::CanPrintSelection() { return frame_ && frame_->IsPrintingAvailable() && display_->HasSelection(); }

void TermView::OnClipboardChange(QClipboard::Mode mode)
{
    // Changes to the selection buffer are ignored, since the states sent here concern the ordinary
    // clipboard.
    if (mode != QClipboard::Clipboard)
        return;
    emit UpdateEditPaste(true);
    emit UpdateEditPasteAsQuotation(CanPaste());
}

// On failure `text` is left as it was.
bool TermView::GetClipboardText(const VString& format, std::u32string* text)
{
    int id;
    QClipboard* clipboard = QApplication::clipboard();
    if (!LookupClipboardFormat(format, &id) || !clipboard)
        return false;
    VUnknownPointer<ClipboardBuffer> buffer(new ClipboardBuffer(id, false));
    *text = buffer->ToU32String();
    return true;
}

void TermView::SetClipboardText(const std::u32string* text)
{
    // A null pointer puts empty text in the selection buffer.
    SetSelectionText(text ? *text : std::u32string());
}

bool TermView::HasSelectionBuffer()
{
    QClipboard* clipboard = QApplication::clipboard();
    return clipboard && clipboard->supportsSelection();
}

// Each line of the text after the prefix; line ends kept as they are.
static std::u32string PrefixLines(const std::u32string& text, const std::u32string& prefix)
{
    std::u32string out;
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (lineStart)
            out += prefix;
        out += text[i];
        // In a CR LF pair only the LF ends the line, otherwise the prefix would land between the
        // two. With the prefix "> ", "a\r\nb" becomes "> a\r\n> b". A line break at the very end
        // starts no new line, so no lone prefix follows it.
        bool crlf = text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n';
        lineStart = !crlf && (text[i] == U'\n' || text[i] == U'\r') && i + 1 < text.size();
    }
    return out;
}

void TermView::PasteClipboard(const std::u32string& prefix)
{
    TermSessionQt* session = GetSession();
    if (!session)
        return;
    // With no prefix the session does the whole paste. With one, the text has to be fetched and
    // rewritten here before the session gets it.
    if (prefix.empty()) {
        session->PasteClipboard(false);
        return;
    }
    std::u32string text;
    if (GetClipboardText(VString(), &text) && !text.empty())
        session->Paste(PrefixLines(text, prefix));
}

void TermView::PasteFromMouse(bool) { PasteClipboard(std::u32string()); }

void TermView::OnEditPaste() { PasteClipboard(std::u32string()); }

void TermView::OnEditPasteAsQuotation() { PasteClipboard(U"> "); }

void TermView::OnEditCopyPaste()
{
    // The copy must come first, so that the paste finds the new text. If OnEditCopy() has nothing
    // to copy, the paste uses what the clipboard already held.
    OnEditCopy();
    OnEditPaste();
}

void TermView::ShowContextMenu(int x, int y)
{
    // Remembered in document coordinates for OnPopupOpenURL(), which runs after the menu was
    // opened and gets no position of its own. The menu itself is placed at the original x and y.
    contextPoint_ = display_->ToDocument(x, y);
    VString label;
    bool enabled = display_->GetLinkMenuLabel(&label, contextPoint_.x(), contextPoint_.y());
    if (frame_)
        frame_->ShowContextMenu(this, QPoint(x, y), label, enabled);
}

// For a menu opened without a mouse position: the centre of the cursor's rectangle stands in for
// the click.
void TermView::ShowContextMenu()
{
    QPointF centre = display_->GetCursorRect().center();
    ShowContextMenu(int(centre.x()), int(centre.y()));
}

void TermView::ShowMousePointer(bool show)
{
    if (show)
        setCursor(Qt::ArrowCursor);
    else if (hasFocus())
        setCursor(Qt::BlankCursor);
}

void TermView::OnPopupOpenURL() { display_->OpenLinkAt(contextPoint_); }

void TermView::ShowRightClickPopup()
{
    GlobalConfig* global = GetGlobalConfig();
    // The flag is stored only when the popup returns 1; other results leave it as it was.
    if (frame_ && frame_->RunRightClickPopup(this) == 1 && global)
        global->SetFlag("Right Click Popup Shown", true);
}

void TermView::OnEditCopy()
{
    TermSessionQt* session = GetSession();
    std::u32string text = display_->GetSelectedText(true, false);
    // An empty selection returns early, so it does not wipe what the clipboard holds.
    if (text.empty() || !session)
        return;
    std::u32string rich;
    TerminalConfig& terminal = session->Terminal();
    // With the option off, `rich` stays empty and SetClipboardContents() stores plain text only.
    // The font is converted because GetSelectedText() takes a VLogFont to build the rich form.
    if (terminal.m_copyRtf.GetValue()) {
        VLogFont font("");
        QFontToLogFont(font, font_);
        rich = display_->GetSelectedText(true, false, &font);
    }
    CopyText(text, rich);
}

void TermView::OnEditSelectAll()
{
    display_->SelectAll();
    GlobalConfig* global = GetGlobalConfig();
    // With this flag on, selecting everything also replaces the clipboard's contents.
    if (global && global->GetFlag("Copy On Select"))
        OnEditCopy();
}

}  // namespace Halyard
