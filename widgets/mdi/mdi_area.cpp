/*
 * Holds one group of session windows, floating or as tabs, and tells the owning client area when a
 * window in it is activated or clicked. Its event filter sees keys and clicks ahead of QMdiArea:
 * Ctrl+Tab walks through the group's windows and, at the end, is let through so that the client
 * area can change groups. A group that loses its last window leaves the owner's list and then
 * deletes itself, unless AutoDelete is off because someone else will. When tabs have no close
 * buttons of their own, a single button beside the tab bar closes the current one.
 */
#include "widgets/mdi/mdi_area.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSplitter>
#include <QStyleOption>
#include <QTabBar>

#include "widgets/mdi/client_area.h"

int GetSubWindowCount(const QMdiArea* group)
{
    return group->subWindowList(QMdiArea::CreationOrder).size();
}

QMdiSubWindow* GetSubWindowAt(const QMdiArea* group, int index)
{
    // Callers pass a tab index, which works because this list runs in the same order as the tabs.
    // An index of -1, as from an empty tab bar, gives null.
    QList<QMdiSubWindow*> windows = group->subWindowList(QMdiArea::CreationOrder);
    return index < 0 || index >= windows.size() ? nullptr : windows[index];
}

VMdiArea::VMdiArea(VMdiClientArea* owner, bool tabbed) : m_owner(owner)
{
    setDocumentMode(true);
    setTabsClosable(true);
    setTabsMovable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    installEventFilter(this);
    connect(this, &QMdiArea::subWindowActivated, this, &VMdiArea::OnSubWindowActivated);
    // Reads the tab options from the owner, so the owner must have stored them before it creates a
    // group.
    SetTabbedMode(tabbed);
}

VMdiArea::~VMdiArea() = default;

void VMdiArea::SetTabbedMode(bool tabbed)
{
    // The button keeps a pointer to the tab bar, and leaving tabbed view destroys that bar, so
    // both are let go before the view mode changes.
    m_closeButton.reset();
    m_tabBar = nullptr;
    setViewMode(tabbed ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    // QMdiArea offers no access to its tab bar, so it is looked up among the children once tabbed
    // view has created it.
    if (tabbed)
        m_tabBar = findChild<QTabBar*>();
    if (!m_tabBar)
        return;
    const TabOptions& options = m_owner->GetTabOptions();
    setTabPosition(static_cast<QTabWidget::TabPosition>(options.tabPosition));
    setTabShape(static_cast<QTabWidget::TabShape>(options.tabShape));
    m_tabBar->setExpanding(options.expanding);
    m_tabBar->setUsesScrollButtons(options.usesScrollButtons);
    m_tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    setTabsClosable(options.tabsClosable);
    // Repeated calls in tabbed view are fine here: Qt keeps one entry per filter object and just
    // moves it to the front.
    m_tabBar->installEventFilter(this);
    ShowTabTextsAsWritten();
    if (!options.tabsClosable)
        m_closeButton = std::make_unique<VMdiAreaTabBarCloseButton>(this, m_tabBar);
}

QMdiSubWindow* VMdiArea::Add(QWidget* widget)
{
    QMdiSubWindow* window = addSubWindow(widget);
    ShowTabTextsAsWritten();
    return window;
}

// The tab bar reads a single "&" as a mnemonic; titles show as written.
void VMdiArea::ShowTabTextsAsWritten()
{
    if (!m_tabBar)
        return;
    QList<QMdiSubWindow*> windows = subWindowList(QMdiArea::CreationOrder);
    // A title "A&B" is set as "A&&B" and shows as "A&B". The second bound covers moments when
    // windows and tabs differ in number.
    for (int i = 0; i < windows.size() && i < m_tabBar->count(); ++i) {
        QString title = windows[i]->windowTitle();
        m_tabBar->setTabText(i, title.replace('&', "&&"));
    }
}

QMdiSubWindow* VMdiArea::GetCurrentSubWindow() const
{
    // The area can have windows and still no current one; the topmost, last in stacking order,
    // then stands in. Null thus means an empty group.
    if (QMdiSubWindow* current = currentSubWindow())
        return current;
    QList<QMdiSubWindow*> stack = subWindowList(QMdiArea::StackingOrder);
    return stack.isEmpty() ? nullptr : stack.last();
}

void VMdiArea::SetActiveAndFocus(QMdiSubWindow* window)
{
    if (!window)
        return;
    setActiveSubWindow(window);
    window->setFocus();
}

void VMdiArea::NotifyActivated(QMdiSubWindow* window)
{
    // The owner queues a notice only if this makes another group active, and it ignores null.
    m_owner->OnGroupWindowActivated(window, false);
    if (window)
        window->setFocus();
}

void VMdiArea::FocusCurrentSubWindow()
{
    NotifyActivated(GetCurrentSubWindow());
}

bool VMdiArea::ActivateNextSubWindow(bool forward, bool toEnd)
{
    // The current window, not only the active one: a group that lost the
    // focus to another group keeps its place.
    QMdiSubWindow* active = GetCurrentSubWindow();
    if (!active)
        return false;
    QList<QMdiSubWindow*> windows = subWindowList(QMdiArea::CreationOrder);
    int d = windows.indexOf(active);
    if (forward)
        d = toEnd ? 0 : d + 1;
    else
        d = toEnd ? windows.size() - 1 : d - 1;
    // With three windows, forward from index 1 goes to 2, and forward from 2 gives 3 and fails,
    // which lets FilterKey pass the key on. With toEnd the result is the first or last window
    // instead.
    if (d < 0 || d >= windows.size())
        return false;
    // Activating the window that is already active emits no signal, so the owner is told directly.
    // This happens on entering a group whose current window is the one wanted.
    if (windows[d] == active)
        NotifyActivated(active);
    else
        SetActiveAndFocus(windows[d]);
    return true;
}

bool VMdiArea::DetachSubWindow(QMdiSubWindow* window)
{
    // Removing the last window reaches viewportEvent, which would otherwise schedule this group
    // for deletion. On a true result the caller deletes it instead.
    AutoDelete = false;
    removeSubWindow(window);
    AutoDelete = true;
    bool empty = subWindowList().isEmpty();
    if (empty)
        m_owner->RemoveGroup(this);
    return empty;
}

void VMdiArea::SetTabBarActive(bool active)
{
    if (!m_tabBar)
        return;
    QColor colour = QApplication::palette().color(active ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    // The colour belongs to single tabs, so a tab added later needs another pass; the client area
    // makes one whenever it activates a window.
    for (int i = 0; i < m_tabBar->count(); ++i)
        m_tabBar->setTabTextColor(i, colour);
    m_tabBar->setAutoFillBackground(true);
}

int VMdiArea::GetCrossOrientation() const
{
    return m_owner->Splitter()->orientation() == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
}

void VMdiArea::OnSubWindowActivated(QMdiSubWindow* window)
{
    m_owner->OnGroupWindowActivated(window, true);
}

bool VMdiArea::FilterKey(QObject* watched, QKeyEvent* event)
{
    bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (control && tab) {
        // Other watched objects let the key through, so that it can travel up to the area and be
        // handled once.
        if (watched == this && event->type() == QEvent::KeyPress &&
            ActivateNextSubWindow(event->key() == Qt::Key_Tab, false))
            return true;
        return false;
    }
    // Passed on past the toolkit, whose own window switcher would show.
    if (event->key() == Qt::Key_Control)
        return false;
    return QMdiArea::eventFilter(watched, event);
}

bool VMdiArea::FilterMousePress(QObject* watched, QMouseEvent* event)
{
    if (m_tabBar && watched == m_tabBar) {
        int tab = m_tabBar->tabAt(event->pos());
        // Neither free space on the bar nor the current tab changes the tab, so no activation
        // signal would follow and the owner is told here. Other tabs are left to the toolkit's
        // signal.
        if (tab < 0)
            NotifyActivated(GetCurrentSubWindow());
        else if (tab == m_tabBar->currentIndex())
            NotifyActivated(GetSubWindowAt(this, tab));
    } else {
        m_owner->OnGroupWindowActivated(qobject_cast<QWidget*>(watched), false);
    }
    return QMdiArea::eventFilter(watched, event);
}

bool VMdiArea::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return FilterKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
        return FilterMousePress(watched, static_cast<QMouseEvent*>(event));
    case QEvent::ApplicationActivate:
        // Groups other than the active one skip QMdiArea's filter when the application comes to
        // the front.
        if (!m_owner->IsActiveGroup(this))
            return false;
        break;
    case QEvent::WindowTitleChange: {
        // The base filter writes the plain title into the tab, so the doubling of "&" has to come
        // after it.
        bool handled = QMdiArea::eventFilter(watched, event);
        ShowTabTextsAsWritten();
        return handled;
    }
    default:
        break;
    }
    return QMdiArea::eventFilter(watched, event);
}

bool VMdiArea::viewportEvent(QEvent* event)
{
    bool handled = QMdiArea::viewportEvent(event);
    if (event->type() == QEvent::ChildRemoved && subWindowList().isEmpty()) {
        m_owner->RemoveGroup(this);
        // Deferred, because the group is still inside its own event handler.
        if (AutoDelete)
            deleteLater();
    }
    return handled;
}

void VMdiArea::resizeEvent(QResizeEvent* event)
{
    m_resizing = true;
    QMdiArea::resizeEvent(event);
    m_resizing = false;
}

VMdiAreaTabBarCloseButton::Private::Private(QWidget* parent) : QAbstractButton(parent)
{
    // A click on the button must not take the keyboard focus away from the session.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(tr("Close Tab"));
    resize(sizeHint());
}

QSize VMdiAreaTabBarCloseButton::Private::sizeHint() const
{
    int width = std::max({style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this),
                          QApplication::globalStrut().width(),
                          style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this)});
    return QSize(width + 1, style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this));
}

void VMdiAreaTabBarCloseButton::Private::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_AutoRaise | QStyle::State_Selected;
    // The look depends on the mouse being over the button, which is why entering and leaving it
    // trigger a repaint.
    if (isEnabled() && underMouse() && !isChecked() && !isDown())
        option.state |= QStyle::State_Raised;
    if (isChecked())
        option.state |= QStyle::State_On;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &option, &painter, this);
}

void VMdiAreaTabBarCloseButton::Private::enterEvent(QEvent* event)
{
    if (isEnabled())
        update();
    QAbstractButton::enterEvent(event);
}

void VMdiAreaTabBarCloseButton::Private::leaveEvent(QEvent* event)
{
    if (isEnabled())
        update();
    QAbstractButton::leaveEvent(event);
}

VMdiAreaTabBarCloseButton::VMdiAreaTabBarCloseButton(VMdiArea* group, QTabBar* tabBar)
    : QWidget(group), m_group(group), m_tabBar(tabBar), m_button(new Private(this))
{
    m_tabBar->installEventFilter(this);
    show();
    // The width has to be set before PlaceBesideTabBar, which takes it as the space to cut from
    // the bar.
    resize(m_button->sizeHint());
    PlaceBesideTabBar(m_tabBar->width(), m_tabBar->height());
    connect(m_button, &QAbstractButton::clicked, this, &VMdiAreaTabBarCloseButton::OnClick);
}

void VMdiAreaTabBarCloseButton::PlaceBesideTabBar(int width, int height)
{
    // With a bar of 400 and a button of 20, the bar shrinks to 380 and the button takes x 380 to
    // 399.
    int reduced = width - this->width();
    m_tabBar->resize(reduced, height);
    setGeometry(reduced, m_tabBar->y(), width - reduced, height);
    m_button->move((this->width() - m_button->width()) / 2, (height - m_button->height()) / 2);
}

void VMdiAreaTabBarCloseButton::OnClick(bool)
{
    // Going through close() lets the window refuse; without a current tab nothing happens.
    if (QMdiSubWindow* window = GetSubWindowAt(m_group, m_tabBar->currentIndex()))
        window->close();
}

bool VMdiAreaTabBarCloseButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tabBar && event->type() == QEvent::Resize) {
        auto* resize = static_cast<QResizeEvent*>(event);
        // Only a bar laid out at the group's full width is cut. The resize made by
        // PlaceBesideTabBar arrives here with the smaller width and is ignored, which ends the
        // recursion.
        if (resize->size().width() == m_group->width())
            PlaceBesideTabBar(resize->size().width(), resize->size().height());
    }
    return QWidget::eventFilter(watched, event);
}

void VMdiAreaTabBarCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabBarBase option;
    option.initFrom(this);
    option.shape = m_tabBar->shape();
    int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // Continues the bar's base line under the button: at height 30 and overlap 2, tabs on top get
    // a strip from y 28, tabs below one from y 0. Other shapes keep the whole rectangle.
    if (option.shape == QTabBar::RoundedNorth)
        option.rect = QRect(0, height() - overlap, width(), overlap);
    else if (option.shape == QTabBar::RoundedSouth)
        option.rect = QRect(0, 0, width(), overlap);
    style()->drawPrimitive(QStyle::PE_FrameTabBarBase, &option, &painter, this);
}
