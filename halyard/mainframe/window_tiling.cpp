#include "halyard/mainframe/window_tiling.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMdiSubWindow>

#include "config/model/global_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/screen/term_screen.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"

namespace Halyard {

const char kTabStateOption[] = "Halyard Tab State V2";

void StoreTileMode(int mode)
{
    GlobalConfig* global = GetGlobalConfig();
    VProfileTabState* state = global ? global->GetTabState(kTabStateOption) : nullptr;
    if (!state || state->m_number == mode)
        return;
    state->m_number = mode;
    state->SetValue(state->GetText());
}

namespace {

// The toolkit's area tiles its sub-windows again when it resizes: the
// layout's resizes, through which the sessions keep their sizes.
class AreaResizeFilter : public QObject {
public:
    AreaResizeFilter(QWidget* viewport, MainFrame* frame) : QObject(viewport), m_frame(frame)
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && !m_frame->IsTabbed())
            m_frame->RelayoutViews();
        return false;
    }

private:
    MainFrame* m_frame;
};

}  // namespace

void MainFrameWindow::WatchAreaResizes()
{
    for (VMdiArea* group : m_area->GetGroups()) {
        QWidget* viewport = group ? group->viewport() : nullptr;
        if (!viewport || viewport->property("areaResizesWatched").toBool())
            continue;
        viewport->setProperty("areaResizesWatched", true);
        new AreaResizeFilter(viewport, &m_frame);
    }
}

void WindowFrame::SetTileMode(int mode)
{
    MainFrame::SetTileMode(mode);
    StoreTileMode(mode);
}

void WindowFrame::ApplyScrollBarsToAllTabs() { window_->ApplyScrollBarsToAllTabs(); }

void WindowFrame::ResizeTab(TermSession* session, int rows, int columns)
{
    // The area sizes the tiles: a size the host or the options ask for a
    // tile does not reach it, and each tiled session keeps its own. A size
    // the session already has is its view's report, which goes on as ever.
    bool asked = session && (rows != session->GetRows() || columns != session->GetColumns());
    if (asked && !IsTabbed() && IsArranged())
        for (TermViewTab* tab : window_->GetTabs())
            if (tab->GetView()->GetSession() == session && tab->GetView()->IsTiled())
                return;
    MainFrame::ResizeTab(session, rows, columns);
}

void MainFrameWindow::AutomaticallyTile()
{
    WatchAreaResizes();
    TermSession* active = GetActiveSession();
    QMdiSubWindow* child = active ? SubWindowOf(active) : nullptr;
    if (!child || child->isMaximized() || IsTabbedArrangement())
        return;
    if (m_frame.GetTileMode() != 0) {
        OnWindowTile();
        return;
    }
    // Cascaded sub-windows (tile mode 0) stay where they are; the new one
    // is moved in as far as it fits, so that no part of it lies outside.
    QWidget* space = child->parentWidget();
    if (!space)
        return;
    QRect place = child->geometry();
    int x = std::max(0, std::min(place.x(), space->width() - place.width()));
    int y = std::max(0, std::min(place.y(), space->height() - place.height()));
    if (x != place.x() || y != place.y())
        child->move(x, y);
}

void MainFrameWindow::ApplyScrollBarsToAllTabs()
{
    for (TermViewTab* tab : GetTabs()) {
        tab->GetView()->MarkRelayout();
        tab->UpdateScrollBarVisibility();
    }
    // The terminal keeps its rows and columns; the window grows or shrinks around the bars.
    FitWindowToTerminal();
}

void MainFrameWindow::FitWindowToTerminal(int rows, int columns)
{
    TermSession* active = GetActiveSession();
    if (!IsTabbedArrangement() || !active)
        return;
    // The terminal already took what a layout left it: it takes its size back
    // as a tab resize does, the window fitting itself first. A window that
    // cannot grow leaves the terminal the size it has.
    if (rows >= 1 && columns >= 1 && (rows != active->GetRows() || columns != active->GetColumns())) {
        if (!CanFitToView())
            return;
        m_frame.ResizeTab(active, rows, columns);
        return;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (TermViewTab* tab : GetTabs())
        if (tab->GetView()->GetSession() == active)
            FitViewToLogicalSize(tab->GetView(), active->GetRows(), active->GetColumns());
}

}  // namespace Halyard
