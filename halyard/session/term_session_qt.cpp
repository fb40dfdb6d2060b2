#include "halyard/session/term_session_qt.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include "config/model/global_config.h"
#include "config/model/keyword_lists.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "config/model/terminal_config.h"
#include "halyard/printing/session_printing.h"
#include "halyard/session/keyword_scan.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_doc.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"

namespace Halyard {

TermSessionQt::TermSessionQt(TermDoc* doc, SessionConfig* config, int rows, int columns)
    : TermSession(config, rows, columns), doc_(doc)
{
    ApplyKeywordSet();
}

TermSessionQt::~TermSessionQt() = default;

void TermSessionQt::ApplyKeywordSet()
{
    VString name = Terminal().m_keywordSet.GetValue();
    KeywordHighlighter* highlighter = nullptr;
    if (!name.IsEmpty() && name != kNoKeywordList) {
        VProfileStore store(nullptr);
        if (store.GetRootKey()) {
            SessionDatabase database(*store.GetRootKey());
            VUnknownPointer<HighlightConfig> list(database.LoadKeywordList(name.GetString()));
            if (list)
                highlighter = KeywordHighlighter::Create(*list);
        }
    }
    TermScreen* screen = GetScreen();
    if (screen->SetHighlighter(highlighter))
        screen->HighlightAll();
}

ITermDoc* TermSessionQt::GetDocument()
{
    return doc_;
}

ITermMainFrame* TermSessionQt::MainFrame()
{
    return doc_ ? doc_->GetMainFrame() : nullptr;
}

void TermSessionQt::OnDataReady()
{
    if (!doc_ || !doc_->GetTabView())
        return;
    PostTransferPass();
    if (ITermMainFrame* frame = MainFrame())
        frame->StartFrameTimer();
}

bool TermSessionQt::OnDataAvailable()
{
    if (!doc_ || !doc_->GetTabView())
        return false;
    bool more = TermSession::OnDataAvailable();
    RefreshView();
    return more;
}

void TermSessionQt::BeforeReceivePass(TermDataBuffer& buffer)
{
    if (IsPasting())
        FeedPastePromptWait(this, buffer.Current(), buffer.Unread());
}

void TermSessionQt::RefreshView()
{
    if (doc_ && doc_->GetTabView())
        doc_->GetTabView()->Repaint();
}

void TermSessionQt::Beep()
{
    QApplication::beep();
}

void TermSessionQt::RefreshMenus()
{
    if (ITermMainFrame* frame = MainFrame())
        frame->RefreshMenus();
    if (doc_)
        doc_->UpdateActions();
}

void TermSessionQt::ReportError(VReportMessageParams& report)
{
    QWidget* parent = doc_ && doc_->GetTabView() ? doc_->GetTabView()->GetWidget() : nullptr;
    VReportMessageBox(parent, report, kBoxIconWarning, nullptr);
}

void TermSessionQt::SetColumns(int columns)
{
    if (!doc_)
        return;
    if (columns == 132)
        doc_->SetColumns132();
    else if (columns == 80)
        doc_->SetColumns80();
}

void TermSessionQt::AttachParentWindow()
{
    if (!doc_ || !doc_->GetTabView())
        return;
    QWidget* widget = doc_->GetTabView()->GetWidget();
    GetConfigPtr()->SetParentWindow(widget ? widget->window() : nullptr);
}

VString TermSessionQt::GetActivePrinterName()
{
    return ActivePrinterName(this);
}

void TermSessionQt::SetCommandWindowVisible(bool visible)
{
    ITermMainFrame* frame = MainFrame();
    if (frame && frame->IsCommandWindowVisible() != visible)
        frame->ToggleCommandWindow();
}

bool TermSessionQt::IsCommandWindowVisible()
{
    ITermMainFrame* frame = MainFrame();
    return frame && frame->IsCommandWindowVisible();
}

bool TermSessionQt::Prompt(const VString& message, const VString& title, const VString& defaultText, bool password,
                           VString* result)
{
    if (ITermMainFrame* frame = MainFrame())
        frame->PrepareModal();
    QWidget* parent = doc_ && doc_->GetTabView() ? doc_->GetTabView()->GetWidget() : nullptr;
    QInputDialog dialog(parent);
    dialog.setObjectName("ScriptPromptDialog");
    dialog.setWindowTitle(title.IsEmpty() ? QApplication::applicationName() : ToQString(title));
    dialog.setLabelText(ToQString(message));
    dialog.setTextValue(ToQString(defaultText));
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    VStringFromQString(*result, dialog.textValue(), password ? kStringSecure : kStringNormal);
    return true;
}

}  // namespace Halyard
