// Session Options from the window: the dialog edits a copy of the command
// session's configuration; what OK keeps reaches every tab that uses the
// configuration, is saved, and the application hears of it.
#include "halyard/mainframe/main_frame_window.h"

#include <QApplication>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/resize_lock.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "options/session_options/session_options_dialog.h"

namespace Halyard {

namespace {

std::function<void(SessionConfig*, SessionConfig*)>& ConfigChangedNotice()
{
    static std::function<void(SessionConfig*, SessionConfig*)> notice;
    return notice;
}

// The dialog's column limit when the command line gave none.
const int kMaxColumnsDefault = 32000;

}  // namespace

void SetConfigChangedNotice(std::function<void(SessionConfig* source, SessionConfig* changed)> notice)
{
    ConfigChangedNotice() = std::move(notice);
}

void WindowFrame::NotifyConfigChanged(SessionConfig* source, SessionConfig* changed)
{
    MainFrame::NotifyConfigChanged(source, changed);
    // A lone tab's "Disable Resize" is the window's lock.
    if (source && changed && window_->IsTabbedArrangement() && window_->GetSessionCount() <= 1 &&
        source->GetTerminalConfig().m_disableResize.GetValue() != changed->GetTerminalConfig().m_disableResize.GetValue())
        UpdateArrangementUi(window_, false);
    if (ConfigChangedNotice())
        ConfigChangedNotice()(source, changed);
}

void WindowFrame::ShowSessionOptions(TermView* view) { window_->ShowSessionOptionsOf(view); }

void MainFrameWindow::OnSessionOptions()
{
    TermSession* session = GetCommandSession();
    for (TermViewTab* tab : GetTabs())
        if (tab->GetView()->GetSession() == session) {
            ShowSessionOptionsOf(tab->GetView());
            return;
        }
}

void MainFrameWindow::ShowSessionOptionsOf(TermView* view)
{
    TermSessionQt* session = view ? view->GetSession() : nullptr;
    SessionConfig* config = session ? session->GetConfigPtr() : nullptr;
    if (!config)
        return;
    // The tabs keep their configuration while the dialog runs; a cancelled
    // edit is dropped with the copy.
    VUnknownPointer<SessionConfig> edited(config->Clone());
    bool connected = session->IsConnected();
    int maxColumns = m_frame.GetMaxColumns() > 0 ? m_frame.GetMaxColumns() : kMaxColumnsDefault;
    bool keywordListsChanged = false;
    int result = RunSessionOptionsDialog(GetGlobalConfig(), edited.Get(),
                                         connected ? kConnectedSession : kEditSession, false, false, maxColumns,
                                         connected, QApplication::cursorFlashTime() / 2,
                                         m_frame.IsPrintingAvailable(), &keywordListsChanged, this);
    if (result != 1)
        return;
    view->PropagateSessionConfig(edited.Get(), true);
}

}  // namespace Halyard
