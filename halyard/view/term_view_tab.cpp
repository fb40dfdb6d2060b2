/*
 * Puts a terminal view in a grid with a vertical bar to its right and a horizontal bar below, and
 * keeps the three in step. The view's signals set the bars' range and position with the bars' own
 * signals blocked; the user's moves travel back through the bars' signals to the view. Whether a
 * bar shows comes from the session's settings or the global ones, and the horizontal bar also
 * appears when the columns do not fit. After TakeView() the tab has no view, so methods that use
 * view_ test it first.
 */
#include "halyard/view/term_view_tab.h"

#include <QGridLayout>
#include <QScrollBar>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"

namespace Halyard {

TermViewTab::TermViewTab(TermView* view, QWidget* parent)
    : QWidget(parent), view_(view), vertical_(new QScrollBar(Qt::Vertical, this)),
      horizontal_(new QScrollBar(Qt::Horizontal, this))
{
    setObjectName("termViewTab");
    vertical_->setObjectName("verticalScrollBar");
    horizontal_->setObjectName("horizontalScrollBar");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QGridLayout* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 0, 0);
    layout->addWidget(vertical_, 0, 1);
    layout->addWidget(horizontal_, 1, 0);
    for (QScrollBar* bar : {vertical_, horizontal_}) {
        bar->setTracking(true);
        // Qt raises a maximum below the minimum to the minimum, so this ends as 0..0, which
        // Overflows() reads as nothing to scroll.
        bar->setRange(0, -1);
        bar->setPageStep(0);
        bar->setValue(0);
    }
    UpdateScrollBarVisibility();
    connect(view_, &TermView::ScrollPosChanged, this, &TermViewTab::OnScrollPosChanged);
    connect(view_, &TermView::ScrollRangeChanged, this, &TermViewTab::OnScrollRangeChanged);
    connect(vertical_, &QScrollBar::valueChanged, view_, &TermView::OnVScroll);
    connect(horizontal_, &QScrollBar::valueChanged, view_, &TermView::OnHScroll);
    connect(vertical_, &QScrollBar::sliderPressed, view_, &TermView::OnVScrollPressed);
    connect(vertical_, &QScrollBar::sliderReleased, view_, &TermView::OnVScrollReleased);
    connect(horizontal_, &QScrollBar::sliderPressed, view_, &TermView::OnHScrollPressed);
    connect(horizontal_, &QScrollBar::sliderReleased, view_, &TermView::OnHScrollReleased);
}

ITermDoc* TermViewTab::GetDocument() { return view_ ? view_->GetDocument() : nullptr; }

// The connections are cut in both directions, so neither the bars nor the view act on each other
// afterwards. The view leaves without a parent, so the caller must give it one or delete it. A
// second call returns null.
TermView* TermViewTab::TakeView()
{
    TermView* view = view_;
    if (view) {
        disconnect(view, nullptr, this, nullptr);
        disconnect(vertical_, nullptr, view, nullptr);
        disconnect(horizontal_, nullptr, view, nullptr);
        view->setParent(nullptr);
    }
    view_ = nullptr;
    return view;
}

void TermViewTab::UpdateScrollBarVisibility()
{
    GlobalConfig* global = GetGlobalConfig();
    TermSessionQt* session = view_ ? view_->GetSession() : nullptr;
    // Setting 0 hides the bar, 2 defers to the global flag, and other values show it. Without a
    // session the global flag decides, and without global settings the bar is hidden.
    auto shown = [&](int setting, const char* name) {
        if (session && setting != 2)
            return setting != 0;
        return global && global->GetFlag(name);
    };
    TerminalConfig* terminal = session ? &session->Terminal() : nullptr;
    vertical_->setVisible(shown(terminal ? int(terminal->m_verticalScrollbar.GetValue()) : 2, "Vertical Scrollbar"));
    // Kept in a member so that OnScrollRangeChanged() can decide again without reading the
    // settings.
    horizontalByOption_ = shown(terminal ? int(terminal->m_horizontalScrollbar.GetValue()) : 2, "Horizontal Scrollbar");
    horizontal_->setVisible(horizontalByOption_ || Overflows());
    emit scrollbarChanged(session ? session->GetConfigPtr() : nullptr);
}

int TermViewTab::HorizontalBarHeight() const
{
    // isVisibleTo() tells whether the bar would show once the tab does, so the height is right
    // even while the tab itself is hidden.
    return horizontal_->isVisibleTo(this) ? horizontal_->sizeHint().height() : 0;
}

int TermViewTab::VerticalBarWidth() const { return vertical_->isVisibleTo(this) ? vertical_->sizeHint().width() : 0; }

QScrollBar* TermViewTab::Bar(Qt::Orientation orientation)
{
    if (orientation == Qt::Horizontal)
        return horizontal_;
    if (orientation == Qt::Vertical)
        return vertical_;
    return nullptr;
}

void TermViewTab::OnScrollPosChanged(Qt::Orientation orientation, int position)
{
    if (QScrollBar* bar = Bar(orientation)) {
        // Without the blocker, setValue() would emit valueChanged and send the view's own position
        // back to it as a scroll request.
        QSignalBlocker quiet(bar);
        bar->setValue(position);
    }
}

void TermViewTab::OnScrollRangeChanged(Qt::Orientation orientation, int minimum, int maximum, int pageStep)
{
    if (QScrollBar* bar = Bar(orientation)) {
        QSignalBlocker quiet(bar);
        bar->setRange(minimum, maximum);
        bar->setPageStep(pageStep);
    }
    // Overflows() reads the horizontal bar's range, so this must follow setRange(). In a
    // sub-window a range of 0..20 shows the bar; 0..0 hides it unless the option asks for it.
    bool shown = horizontalByOption_ || Overflows();
    if (orientation == Qt::Horizontal && horizontal_->isVisibleTo(this) != shown)
        horizontal_->setVisible(shown);
}

bool TermViewTab::Overflows()
{
    // A sub-window keeps its session's size in a tile the area made narrower:
    // the rest of each line is reached sideways. A tab is fitted to its terminal.
    return view_ && !view_->IsTabbed() && horizontal_->maximum() > horizontal_->minimum();
}

}  // namespace Halyard
