#include "halyard/mainframe/connect_bar.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QWidgetAction>

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/session_from_command_line.h"
#include "config/model/terminal_config.h"
#include "config/profile_store.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/view/term_view.h"
#include "widgets/mdi/client_area.h"

namespace Halyard {

bool ConnectFromText(MainFrameWindow* window, const QString& text, bool newWindow)
{
    QByteArray utf8 = text.trimmed().toUtf8();
    if (utf8.isEmpty())
        return false;
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return false;
    VReportMessageParams error;
    VUnknownPointer<SessionConfig> config(LoadSessionFromCommandLine(*store.GetRootKey(), utf8.constData(), error));
    if (!config.Get())
        return false;
    IConnectConfig* connect = config->GetTerminalConnectConfig();
    bool noHost = !connect || connect->GetHostName().IsEmpty();
    if (noHost && config->IsDefaultSession())
        return false;
    bool inTab = !newWindow && GlobalOptionOn("Open Sessions In Tab", true);
    window->GetOpening()->ConnectSessionList({config.Get()}, inTab ? kOpenHere : kOpenInWindows);
    return true;
}

ConnectBar::ConnectBar(MainFrameWindow* window) : QObject(window), m_window(window)
{
    QWidgetAction* action = window->GetMenuBar()->QuickConnectAction();
    connect(action, &QAction::triggered, this, &ConnectBar::OnProcessText);
    if (QLineEdit* edit = Edit())
        edit->installEventFilter(this);
}

QLineEdit* ConnectBar::Edit() const
{
    return qobject_cast<QLineEdit*>(m_window->GetMenuBar()->QuickConnectAction()->defaultWidget());
}

bool ConnectBar::eventFilter(QObject*, QEvent* event)
{
    // The Ctrl state of the Return that sends the text.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            m_control = key->modifiers() & Qt::ControlModifier;
    }
    return false;
}

void ConnectBar::OnProcessText()
{
    QLineEdit* edit = Edit();
    if (!edit)
        return;
    QString text = edit->text();
    edit->clear();
    bool control = m_control;
    m_control = false;
    ConnectFromText(m_window, text, control);
    if (TermView* view = ViewOfFrame(m_window->GetCentralArea()->GetActiveSubWindow()))
        view->setFocus();
    else
        m_window->setFocus();
}

}  // namespace Halyard
