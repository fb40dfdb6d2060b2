/*
 * Readies the views for a change of arrangement and carries each sub-window's place across a spell
 * in tabs. The place is kept in dynamic properties on the sub-window itself, so it disappears with
 * it and no table has to be kept in step. RecordFramePlacements has to run before the window
 * becomes tabbed, for ReapplyFramePlacements to find the cascade's places.
 */
#include "halyard/mainframe/window_arrangement.h"

#include <QMdiSubWindow>

#include "halyard/mainframe/main_frame_window.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/mdi/client_area.h"

namespace Halyard {

namespace {

const char kRecordedMaximized[] = "recordedMaximized";
const char kRecordedGeometry[] = "recordedGeometry";

}  // namespace

void PrepareArrangementChange(MainFrameWindow* window)
{
    TermSession* active = window->GetActiveSession();
    if (!active)
        return;
    // Tabs share one geometry and tiles are placed by the area: the active
    // view speaks for them. Cascaded views each have a size of their own.
    bool activeOnly = window->IsTabbedArrangement() || window->GetFrame()->GetTileMode() != 0;
    for (TermViewTab* tab : window->GetTabs()) {
        TermView* view = tab->GetView();
        if (!activeOnly || view->GetSession() == active)
            view->PrepareRearrangement();
    }
}

void RecordFramePlacements(MainFrameWindow* window)
{
    for (QMdiSubWindow* frame : window->GetCentralArea()->AllSubWindows()) {
        frame->setProperty(kRecordedMaximized, frame->isMaximized());
        // A maximised frame stores an empty rectangle, because its current geometry isn't the
        // place it would return to.
        frame->setProperty(kRecordedGeometry, frame->isMaximized() ? QRect() : frame->geometry());
    }
}

void ReapplyFramePlacements(MainFrameWindow* window)
{
    for (QMdiSubWindow* frame : window->GetCentralArea()->AllSubWindows()) {
        QVariant maximized = frame->property(kRecordedMaximized);
        QRect place = frame->property(kRecordedGeometry).toRect();
        if (maximized.toBool()) {
            frame->showMaximized();
            continue;
        }
        // The maximised state has to end before a size is set, so that the geometry applies to the
        // normal window.
        if (frame->isMaximized())
            frame->showNormal();
        // A property that was never set reads as an invalid variant, which tells a frame opened
        // since the recording from one recorded as not maximised.
        if (maximized.isValid() && place.isValid())
            frame->setGeometry(place);
        else
            frame->resize(frame->sizeHint());
    }
}

}  // namespace Halyard
