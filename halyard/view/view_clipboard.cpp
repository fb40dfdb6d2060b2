// The view's clipboard: the selection buffer, plain and rich text copies,
// and the edit commands' state.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "ui/common/helpers/font_conversion.h"

namespace Halyard {

const uint32_t kMsgClipboardFailed = 0xE10002B8;   // "The clipboard could not be opened.\n"

static QString ToQString(const std::u32string& text)
{
    return QString::fromUcs4(reinterpret_cast<const uint*>(text.data()), int(text.size()));
}

void TermView::SetSelectionText(const std::u32string& text)
{
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard && clipboard->supportsSelection())
        clipboard->setText(ToQString(text), QClipboard::Selection);
}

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

void TermView::RefreshEditState()
{
    TermSessionQt* session = GetSession();
    bool selection = display_->HasSelection();
    emit UpdateEditCopy(true);
    emit UpdateEditCopyPaste(selection && session && session->IsConnected() && !session->IsLocked());
}

void TermView::OnEditCopy()
{
    TermSessionQt* session = GetSession();
    std::u32string text = display_->GetSelectedText(true, false);
    if (text.empty() || !session)
        return;
    std::u32string rich;
    TerminalConfig& terminal = session->Terminal();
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
    if (global && global->GetFlag("Copy On Select"))
        OnEditCopy();
}

}  // namespace Halyard
