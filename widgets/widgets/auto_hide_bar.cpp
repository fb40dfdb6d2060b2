/*
 * AttachPane builds a hidden popup around the pane, ShowPane measures the main window and sets the
 * popup against the bar, and HidePane notes the pane's extent first so that the next showing has
 * the same size. The tab bar drives this through a one-shot hover timer or a left press, while the
 * splitter handle changes the popup's geometry directly. The area chosen in SetArea decides axis
 * and side throughout. Showing and hiding do nothing until a pane is attached.
 */
#include "widgets/widgets/auto_hide_bar.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool Vertical(int area) { return area == kAreaLeft || area == kAreaRight; }

Qt::Orientation SplitterOrientation(int area)
{
    // The pane and its filler lie side by side next to a vertical bar, so the splitter's
    // orientation is the opposite of the bar's own.
    return Vertical(area) ? Qt::Horizontal : Qt::Vertical;
}

}  // namespace

AutoHideTabBar::AutoHideTabBar(VAutoHideBar* bar) : QTabBar(bar), bar_(bar)
{
    setFocusPolicy(Qt::NoFocus);
    hover_.setSingleShot(true);
    hover_.setInterval(kHoverMs);
    connect(&hover_, &QTimer::timeout, this, &AutoHideTabBar::OnHoverTab);
}

void AutoHideTabBar::enterEvent(QEvent* event)
{
    hover_.start();
    QTabBar::enterEvent(event);
}

void AutoHideTabBar::leaveEvent(QEvent* event)
{
    hover_.stop();
    QTabBar::leaveEvent(event);
}

void AutoHideTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A timer still running would fire after the click and bring back the pane that the toggle
        // has just hidden.
        hover_.stop();
        bar_->TogglePane();
    }
    QTabBar::mousePressEvent(event);
}

void AutoHideTabBar::OnHoverTab()
{
    QWidget* pane = bar_->GetPane();
    // A pane that has the focus is already out and in use; showing it again would reset the
    // popup's size and place.
    if (pane && !pane->hasFocus())
        bar_->ShowPane(pane);
}

AutoHideSplitterHandle::AutoHideSplitterHandle(QSplitter* splitter, int area)
    : QSplitterHandle(SplitterOrientation(area), splitter), area_(area)
{
}

int AutoHideSplitterHandle::Along(const QPointF& position) const
{
    return (int)std::lround(Vertical(area_) ? position.x() : position.y());
}

void AutoHideSplitterHandle::mousePressEvent(QMouseEvent* event)
{
    // The grab point is kept in the handle's own coordinates; the move and release handlers
    // measure from it.
    if (event->button() == Qt::LeftButton)
        pressed_ = Along(event->localPos());
    QSplitterHandle::mousePressEvent(event);
}

void AutoHideSplitterHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        int delta = Along(event->localPos()) - pressed_;
        // The container is a tool window, so window() stops there and gives the popup, not the
        // main window.
        QWidget* popup = window();
        if (delta != 0 && popup) {
            QRect g = popup->geometry();
            // Only the edge away from the bar moves. QRect's setLeft and setTop keep the opposite
            // edge, so a right bar's popup grows with a negative delta: -10 makes it 10 wider.
            switch (area_) {
            case kAreaLeft: g.setRight(g.right() + delta); break;
            case kAreaRight: g.setLeft(g.left() + delta); break;
            case kAreaTop: g.setBottom(g.bottom() + delta); break;
            default: g.setTop(g.top() + delta); break;
            }
            popup->setGeometry(g);
        }
    }
    QSplitterHandle::mouseMoveEvent(event);
}

void AutoHideSplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The popup may have been resized during the drag, so the position is mapped afresh from
        // the screen. moveSplitter wants the handle's near edge, hence the grab offset comes off:
        // released at 212 after a grab at 2 gives 210.
        QPoint inSplitter = splitter()->mapFromGlobal(event->globalPos());
        int along = Vertical(area_) ? inSplitter.x() : inSplitter.y();
        moveSplitter(along - pressed_);
    }
    QSplitterHandle::mouseReleaseEvent(event);
}

AutoHideSplitter::AutoHideSplitter(QWidget* parent, int area)
    : QSplitter(SplitterOrientation(area), parent), area_(area)
{
}

QSplitterHandle* AutoHideSplitter::createHandle()
{
    // QSplitter calls this as widgets are added, after the constructor has set area_.
    return new AutoHideSplitterHandle(this, area_);
}

VAutoHideBar::VAutoHideBar(QWidget* parent, int area) : QToolBar(parent)
{
    // The tab bar must exist before SetArea, which sets its shape.
    tabs_ = new AutoHideTabBar(this);
    addWidget(tabs_);
    SetArea(area);
    setMovable(false);
    // Keeps the bar out of the main window's toolbar menu, where a user could switch it on or off.
    toggleViewAction()->setVisible(false);
    hide();
}

VAutoHideBar::~VAutoHideBar()
{
    // The popup is the bar's although its parent window holds it; a pane
    // still attached goes with it, as the window is going too.
    delete container_;
}

// Any value but right, top or bottom becomes left, so area_ always holds one of the four
// constants. The toolbar itself is not docked here; MoveToArea does that.
void VAutoHideBar::SetArea(int area)
{
    switch (area) {
    case kAreaRight:
        area_ = kAreaRight;
        setOrientation(Qt::Vertical);
        tabs_->setShape(QTabBar::RoundedWest);
        break;
    case kAreaTop:
        area_ = kAreaTop;
        setOrientation(Qt::Horizontal);
        tabs_->setShape(QTabBar::RoundedSouth);
        break;
    case kAreaBottom:
        area_ = kAreaBottom;
        setOrientation(Qt::Horizontal);
        tabs_->setShape(QTabBar::RoundedNorth);
        break;
    default:
        area_ = kAreaLeft;
        setOrientation(Qt::Vertical);
        tabs_->setShape(QTabBar::RoundedEast);
        break;
    }
}

int VAutoHideBar::GetArea() const
{
    return area_;
}

void VAutoHideBar::MoveToArea(int area)
{
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    if (!window)
        return;
    SetArea(area);
    Qt::ToolBarArea toolkitArea = (Qt::ToolBarArea)area_;
    // The break gives a top or bottom bar a row of its own; it has to come before the bar is
    // added.
    if (area_ == kAreaTop || area_ == kAreaBottom)
        window->addToolBarBreak(toolkitArea);
    window->addToolBar(toolkitArea, this);
}

void VAutoHideBar::AttachPane(QWidget* pane, int area)
{
    pane_ = pane;
    SetArea(area);
    // Read before the splitter takes the pane over, as its layout changes the pane's size.
    extent_ = Vertical(area_) ? pane->width() : pane->height();
    tabs_->addTab(pane->windowTitle());
    container_ = new QWidget(parentWidget(), Qt::Tool | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(container_);
    int left = 1, top = 1, right = 1, bottom = 1;
    // The edge away from the bar gets no margin, which leaves one pixel along the pane's axis;
    // ShowPane adds that pixel to the popup's size.
    switch (area_) {
    case kAreaLeft: right = 0; break;
    case kAreaRight: left = 0; break;
    case kAreaTop: bottom = 0; break;
    default: top = 0; break;
    }
    layout->setContentsMargins(left, top, right, bottom);
    splitter_ = new AutoHideSplitter(container_, area_);
    splitter_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The filler goes on the side away from the bar. With no size of its own it leaves the handle
    // at the popup's outer edge, where the user drags it.
    if (area_ == kAreaLeft || area_ == kAreaTop) {
        splitter_->addWidget(pane);
        splitter_->addWidget(filler);
    } else {
        splitter_->addWidget(filler);
        splitter_->addWidget(pane);
    }
    layout->addWidget(splitter_);
    container_->hide();
}

void VAutoHideBar::DetachPane(QWidget* widget)
{
    if (!pane_ || widget != pane_)
        return;
    // The pane has to leave the splitter before the popup is deleted, or it would be destroyed
    // with it.
    pane_->setParent(parentWidget());
    tabs_->removeTab(0);
    delete container_;
    // container_ is a QPointer and clears itself, but this plain pointer to the popup's child does
    // not.
    splitter_ = nullptr;
    pane_ = nullptr;
}

// The caller fills in fallback values, which stand if the parent is no main window. Otherwise a
// vertical bar gets the height left between the other bars: 800 less a menu of 20, a status bar of
// 22 and a top toolbar of 30 gives 728.
void VAutoHideBar::ComputeAvailableArea(int& height, int& width, QPoint& origin)
{
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    if (!window)
        return;
    height = window->height();
    width = window->width();
    QWidget* menu = window->menuWidget();
    if (menu && menu->isVisible())
        height -= menu->height();
    QStatusBar* status = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (status && status->isVisible())
        height -= status->height();
    for (QToolBar* other : window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == this || !other->isVisible())
            continue;
        Qt::ToolBarArea otherArea = window->toolBarArea(other);
        if (Vertical(area_) && (otherArea == Qt::TopToolBarArea || otherArea == Qt::BottomToolBarArea))
            height -= other->height();
        if ((int)otherArea != area_)
            continue;
        // Another toolbar in the same area may start before this one; the popup then starts level
        // with the topmost or leftmost of them.
        QPoint p = other->mapToGlobal(QPoint(0, 0));
        if (Vertical(area_)) {
            if (p.y() < origin.y())
                origin.setY(p.y());
        } else if (p.x() < origin.x()) {
            origin.setX(p.x());
        }
    }
}

void VAutoHideBar::ShowPane(QWidget* widget)
{
    if (!pane_ || widget != pane_ || !container_)
        return;
    int h = height();
    int w = width();
    QPoint origin = tabs_->mapToGlobal(QPoint(0, 0));
    ComputeAvailableArea(h, w, origin);
    int handle = splitter_->handleWidth();
    int extent = PaneExtent();
    // The size covers pane, handle and the one-pixel margin: an extent of 200 with a handle of 5
    // gives 206.
    QSize size = Vertical(area_) ? QSize(extent + handle + 1, h) : QSize(w, extent + handle + 1);
    container_->resize(size);
    switch (area_) {
    case kAreaLeft:
        // QSplitter treats these as shares of its real size, so the pane gets all the room and the
        // filler none.
        splitter_->setSizes({splitter_->width(), 0});
        origin.rx() += width();
        break;
    case kAreaRight:
        splitter_->setSizes({0, splitter_->width()});
        // Moves back by the popup's full size so that its far edge meets the bar: 1000 less 206
        // gives 794.
        origin.rx() -= size.width();
        break;
    case kAreaTop:
        splitter_->setSizes({splitter_->height(), 0});
        origin.ry() += height();
        break;
    default:
        splitter_->setSizes({0, splitter_->height()});
        origin.ry() -= size.height();
        break;
    }
    container_->move(origin);
    // Showing the popup does not bring back a pane that was hidden explicitly, so the pane is
    // shown too. The popup is then activated before the pane takes the focus, since only an active
    // window receives keys.
    pane_->show();
    container_->show();
    container_->activateWindow();
    pane_->setFocus();
}

int VAutoHideBar::PaneExtent()
{
    // The popup never shown, or hidden, may have laid the pane out at its own
    // size: only a pane on screen tells its width.
    if (container_ && container_->isVisible() && pane_->isVisible())
        extent_ = Vertical(area_) ? pane_->width() : pane_->height();
    return extent_;
}

void VAutoHideBar::HidePane(QWidget* widget)
{
    if (pane_ && widget == pane_ && container_) {
        // Must run before the hide, because PaneExtent measures only a visible pane.
        PaneExtent();
        container_->hide();
    }
}

void VAutoHideBar::TogglePane()
{
    // isVisible is also false when the popup around the pane is hidden. Without a pane, ShowPane
    // gets null and returns.
    if (container_ && pane_ && pane_->isVisible())
        HidePane(pane_);
    else
        ShowPane(pane_);
}
