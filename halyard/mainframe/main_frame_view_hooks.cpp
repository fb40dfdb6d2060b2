// What the window does for its views: a new tab's first size, fitting the
// window to a view's rows and columns, the tabs its idle turn walks and the
// menu for files dropped on a remote session.
#include "halyard/mainframe/main_frame_window.h"

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMenu>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "ui/common/mdi/client_area.h"

namespace Halyard {

void WindowFrame::FitToLogicalSize(TermView* view, int rows, int columns)
{
    MainFrame::FitToLogicalSize(view, rows, columns);
    window_->FitViewToLogicalSize(view, rows, columns);
}

QList<ITermViewTab*> WindowFrame::GetTabs()
{
    QList<ITermViewTab*> tabs;
    if (QWidget* central = window_->GetCentralArea())
        for (TermViewTab* tab : central->findChildren<TermViewTab*>())
            tabs.append(tab);
    return tabs;
}

bool WindowFrame::ShowDropMenu(TermView*, const QPoint& point) { return window_->ShowDropMenu(point); }

bool WindowFrame::IsViewMaximized(TermView* view) { return window_->IsViewMaximized(view); }

bool MainFrameWindow::IsViewMaximized(TermView* view)
{
    if (IsTabbedArrangement())
        return isMaximized() || isFullScreen();
    QMdiSubWindow* child = view ? SubWindowOf(view->GetSession()) : nullptr;
    return child && child->isMaximized();
}

void MainFrameWindow::FinishNewTab(TermView* view)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view->FinishSetup();
    // A window of its own (the first tab, or a sub-window) shows the
    // configured size; a further tab takes the size the others have.
    TermSessionQt* session = view->GetSession();
    if (session && session->Terminal().m_resizeMode.GetValue() == kResizeSynchronize &&
        (!IsTabbedArrangement() || GetSessionCount() == 1))
        m_frame.FitToLogicalSize(view, session->GetRows(), session->GetColumns());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_frame.SetCreatingTab(false);
}

void MainFrameWindow::FitViewToLogicalSize(TermView* view, int rows, int columns)
{
    if (!view || rows < 1 || columns < 1 || !isVisible() || isMaximized() || isFullScreen() || isMinimized() ||
        m_frame.IsResizeSuppressed())
        return;
    // The view's size after the layout's pending work, not before it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSize grow = view->PixelsForLogicalSize(rows, columns) - view->size();
    if (grow.isNull())
        return;
    if (IsTabbedArrangement()) {
        resize(size() + grow);
        return;
    }
    QMdiSubWindow* child = SubWindowOf(view->GetSession());
    if (child && !child->isMaximized())
        child->resize(child->size() + grow);
}

bool MainFrameWindow::ShowDropMenu(const QPoint& point)
{
    return m_dropMenu && m_dropMenu->exec(point) != nullptr;
}

void MainFrameWindow::OnTransferPasteFilenames()
{
    // The session the files were dropped on, which need not be the active one.
    TermSession* target = GetActiveSession();
    for (TermViewTab* tab : GetTabs())
        if (tab->GetView()->GetSession()->IsDropInProgress())
            target = tab->GetView()->GetSession();
    if (target)
        target->PasteDroppedFiles();
}

}  // namespace Halyard
