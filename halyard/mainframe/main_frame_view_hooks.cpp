// What the window does for its views: a new tab's first size, fitting the
// window to a view's rows and columns, the tabs its idle turn walks and the
// menu for files dropped on a remote session.
#include "halyard/mainframe/main_frame_window.h"

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMenu>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/mdi/client_area.h"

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

bool WindowFrame::ShowDropMenu(TermView* view, const QPoint& point) { return window_->ShowDropMenu(view, point); }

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
    connect(view, &TermView::UpdateFileTransfer, this, [this] {
        if (m_commands)
            m_commands->Refresh();
    });
    connect(view, &TermView::LogicalSizeChanged, this, [this, view] {
        if (m_commands && view->GetSession() == GetActiveSession())
            m_commands->ShowSizeField(view->GetSession());
    });
    // Only the active view's edit states reach the menu.
    auto editState = [this, view](const char* name) {
        return [this, view, name](bool enable) {
            if (view->GetSession() == GetActiveSession())
                m_menuBar->Action(name)->setEnabled(enable);
        };
    };
    connect(view, &TermView::UpdateEditCopy, this, editState("actionEditCopy"));
    connect(view, &TermView::UpdateEditPaste, this, editState("actionEditPaste"));
    connect(view, &TermView::UpdateEditCopyPaste, this, editState("actionEditCopyPaste"));
    connect(view, &TermView::UpdateEditPasteAsQuotation, this, editState("actionEditPasteAsQuotation"));
    connect(view, &TermView::UpdatePrintSelection, this, [this, view](bool enable) {
        if (view->GetSession() == GetActiveSession())
            for (const char* name :
                 {"actionPrintSelection", "actionPrintSelectionWithDialog", "actionEditPrintSelection"})
                m_menuBar->Action(name)->setEnabled(enable);
    });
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

bool MainFrameWindow::CanFitToView() const
{
    // The view follows the sizes the layout gives it while the window grows; a fit asked from
    // there measures a half-done layout, and the central area drops a resize nested in its own,
    // leaving a band of the window unpainted.
    return isVisible() && !isMaximized() && !isFullScreen() && !isMinimized() && !m_frame.IsResizeSuppressed() &&
           !m_fittingView;
}

void MainFrameWindow::FitViewToLogicalSize(TermView* view, int rows, int columns)
{
    if (!view || rows < 1 || columns < 1 || !CanFitToView())
        return;
    // The view's size after the layout's pending work, not before it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSize grow = view->PixelsForLogicalSize(rows, columns) - view->size();
    // Less than a cell over is the view's own: it already shows these rows and columns and its
    // size hint keeps the spare pixels, so a window shrunk off them lays the tab out past its
    // edge and the vertical bar with it.
    if (grow.width() < 0 && -grow.width() < view->GetCellWidth())
        grow.setWidth(0);
    if (grow.height() < 0 && -grow.height() < view->GetCellHeight())
        grow.setHeight(0);
    if (grow.isNull())
        return;
    m_fittingView = true;
    if (IsTabbedArrangement()) {
        resize(size() + grow);
    } else {
        // A tile keeps the place the tiling gave it.
        QMdiSubWindow* child = SubWindowOf(view->GetSession());
        if (child && !child->isMaximized() && !view->IsTiled())
            child->resize(child->size() + grow);
    }
    m_fittingView = false;
}

bool MainFrameWindow::ShowDropMenu(TermView* view, const QPoint& point)
{
    if (!m_dropMenu)
        return false;
    // The entries as the dropped files allow, for the session they were
    // dropped on; the view's UpdateFileTransfer at the drop's end returns
    // the menus to the active session.
    if (m_commands && view)
        m_commands->ShowTransferStates(view->GetSession());
    return m_dropMenu->exec(point) != nullptr;
}

TermSession* MainFrameWindow::GetTransferSession() const
{
    // The session the files were dropped on, which need not be the active one.
    for (TermViewTab* tab : GetTabs())
        if (tab->GetView()->GetSession()->IsDropInProgress())
            return tab->GetView()->GetSession();
    return GetCommandSession();
}

void MainFrameWindow::OnTransferPasteFilenames()
{
    if (TermSession* target = GetTransferSession())
        target->PasteDroppedFiles();
}

}  // namespace Halyard
