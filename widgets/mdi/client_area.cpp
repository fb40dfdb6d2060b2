/*
 * Arranges session windows in QMdiArea groups inside a splitter and tracks the active group by its
 * index in m_groups. A window changes group by being detached from one area and added to another,
 * and its frame carries the group number as a property, from which the tab groups are rebuilt
 * after floating mode. Groups report activations and their own emptying back here, which can shift
 * the indexes, so code that moves windows holds on to pointers or looks the index up again.
 * Activation notices are queued and emitted from a zero timer, after the change that caused them.
 */
#include "widgets/mdi/client_area.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/environment/ui_texts.h"
#include "widgets/mdi/mdi_area.h"
#include "widgets/mdi/window_menu.h"

const char kTabbedGroupIndexProperty[] = "TWK_tabbed_group_index";

VMdiClientArea::VMdiClientArea(QWidget* parent) : QAbstractScrollArea(parent), m_splitter(new QSplitter(viewport()))
{
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(viewport());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QBrush dark = palette().brush(QPalette::Dark);
    // paintEvent fills the exposed region itself, so Qt can skip erasing it first, provided the
    // brush lets nothing show through.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, dark.isOpaque());
    // The widget filters its own events, so eventFilter sees Ctrl+Tab before the normal key
    // handling does.
    installEventFilter(this);
}

VMdiClientArea::~VMdiClientArea()
{
    m_windowMenu.reset();
    // The groups go with the splitter; none may call back while they do.
    for (VMdiArea* group : m_groups)
        group->AutoDelete = false;
    // With the list empty, RemoveGroup and SelectGroupOf find nothing, so a late call from a group
    // ends there.
    m_groups.RemoveAll();
    delete m_splitter;
}

int VMdiClientArea::CreateGroup()
{
    auto* group = new VMdiArea(this, m_tabbed);
    // Existing groups got the brush in SetBackgroundColor; one created later has to pick it up
    // here.
    if (m_customBackground)
        group->setBackground(m_background);
    m_splitter->addWidget(group);
    return static_cast<int>(m_groups.Add(group));
}

int VMdiClientArea::IndexOfGroup(const VMdiArea* group) const
{
    for (unsigned i = 0; i < m_groups.GetCount(); ++i)
        if (m_groups[i] == group)
            return static_cast<int>(i);
    return -1;
}

QMdiSubWindow* VMdiClientArea::AddSubWindow(QWidget* widget)
{
    if (m_groups.IsEmpty())
        CreateGroup();
    widget->setProperty(kTabbedGroupIndexProperty, m_activeGroup);
    VMdiArea* group = m_groups[static_cast<unsigned>(m_tabbed ? m_activeGroup : 0)];
    QMdiSubWindow* window = group->Add(widget);
    // The frame may be a new object around the widget, and SetTabbedMode reads the number from the
    // frame, so it is set on both.
    window->setProperty(kTabbedGroupIndexProperty, m_activeGroup);
    // The toolkit activates only shown windows.
    window->show();
    ActivateSubWindow(window);
    return window;
}

void VMdiClientArea::ActivateSubWindow(QMdiSubWindow* window)
{
    if (!window)
        return;
    for (unsigned i = 0; i < m_groups.GetCount(); ++i) {
        VMdiArea* group = m_groups[i];
        if (!group->subWindowList(QMdiArea::CreationOrder).contains(window))
            continue;
        // Set before setActiveSubWindow, whose signal comes back through OnGroupWindowActivated
        // and should find the index already right.
        m_activeGroup = static_cast<int>(i);
        group->setFocus();
        group->setActiveSubWindow(window);
        window->setFocus();
        UpdateGroupTabColors();
        // QMdiArea emits nothing when the window is already its active one, so tabbed mode queues
        // a notice itself. A real change can therefore give two notices for one window.
        if (m_tabbed)
            QueueMDIActivate(true, window);
        return;
    }
}

QMdiSubWindow* VMdiClientArea::GetActiveSubWindow() const
{
    if (m_groups.IsEmpty())
        return nullptr;
    return m_groups[static_cast<unsigned>(m_activeGroup)]->GetCurrentSubWindow();
}

bool VMdiClientArea::IsTabbedMode(bool* flag) const
{
    // The flag is cleared in both modes; the answer is the return value alone.
    if (flag)
        *flag = false;
    return m_tabbed;
}

VMdiArea* VMdiClientArea::GetNextGroup(int& position) const
{
    // With two groups, successive calls take the position from 1 to 2 and from 2 to 0. A position
    // outside the list returns null and is left unchanged.
    if (position <= 0 || static_cast<unsigned>(position) > m_groups.GetCount())
        return nullptr;
    VMdiArea* group = m_groups[static_cast<unsigned>(position - 1)];
    position = static_cast<unsigned>(position) < m_groups.GetCount() ? position + 1 : 0;
    return group;
}

QList<QMdiSubWindow*> VMdiClientArea::AllSubWindows() const
{
    QList<QMdiSubWindow*> all;
    for (VMdiArea* group : m_groups)
        all += group->subWindowList(QMdiArea::CreationOrder);
    return all;
}

int VMdiClientArea::GetNextGroupIndex(bool forward, bool* wrapped) const
{
    *wrapped = false;
    // With three groups, going forward from 2 gives 0 and going back from 0 gives 2, both marked
    // as wrapped. Without groups the backward result is -1, so callers rule that case out first.
    int count = static_cast<int>(m_groups.GetCount());
    if (forward) {
        if (m_activeGroup + 1 < count)
            return m_activeGroup + 1;
        *wrapped = true;
        return 0;
    }
    if (m_activeGroup > 0)
        return m_activeGroup - 1;
    *wrapped = true;
    return count - 1;
}

bool VMdiClientArea::SelectGroupOf(QWidget* widget)
{
    // isAncestorOf matches at any depth, so a view inside a frame finds its group too. The result
    // is true even if that group was already active; OnGroupWindowActivated compares indexes to
    // tell the difference.
    for (unsigned i = 0; i < m_groups.GetCount(); ++i)
        if (m_groups[i]->isAncestorOf(widget)) {
            if (m_activeGroup != static_cast<int>(i)) {
                m_activeGroup = static_cast<int>(i);
                UpdateGroupTabColors();
            }
            return true;
        }
    return false;
}

void VMdiClientArea::UpdateGroupTabColors()
{
    for (unsigned i = 0; i < m_groups.GetCount(); ++i)
        m_groups[i]->SetTabBarActive(static_cast<int>(i) == m_activeGroup);
}

bool VMdiClientArea::IsActiveGroup(const VMdiArea* group) const
{
    return group && !m_groups.IsEmpty() && m_groups[static_cast<unsigned>(m_activeGroup)] == group;
}

void VMdiClientArea::OnGroupWindowActivated(QWidget* widget, bool always)
{
    // QMdiArea also reports null when none of its windows is active any more; the active group
    // then stays as it is.
    if (!widget)
        return;
    int before = m_activeGroup;
    // Clicks pass false for always and give a notice only when the group changes; the toolkit's
    // own activation signal passes true.
    if (SelectGroupOf(widget) && (before != m_activeGroup || always))
        QueueMDIActivate(true, m_groups[static_cast<unsigned>(m_activeGroup)]->GetCurrentSubWindow());
}

void VMdiClientArea::QueueMDIActivate(bool activated, QMdiSubWindow* window)
{
    // Each entry starts its own timer, but the first to fire takes the whole list and the later
    // ones find it empty.
    m_pending.append({activated, window});
    QTimer::singleShot(0, this, &VMdiClientArea::OnDelayedMDIActivate);
}

void VMdiClientArea::OnDelayedMDIActivate()
{
    QList<Pending> pending;
    // Swapped out first, so a notice queued by a receiver goes into a fresh list and not into the
    // one being walked. Entries whose window has been destroyed meanwhile are dropped.
    pending.swap(m_pending);
    for (const Pending& entry : pending)
        if (entry.window)
            emit MDIActivate(entry.activated, entry.window);
}

void VMdiClientArea::RemoveGroup(VMdiArea* group)
{
    // One emptying can arrive here twice, from viewportEvent and from DetachSubWindow; a group no
    // longer listed is passed over.
    int index = IndexOfGroup(group);
    if (index >= 0)
        RemoveGroupAt(index);
}

void VMdiClientArea::RemoveGroupAt(int index)
{
    // Groups behind the removed one move down a place. With 2 active, removing 1 leaves 1, the
    // same group, and removing 2 also gives 1, now the neighbour before it. At 0 the index stays.
    if (m_activeGroup != 0 && m_activeGroup >= index)
        --m_activeGroup;
    // The group is hidden and unlisted but not deleted; that is left to MoveSubWindow or to
    // VMdiArea::viewportEvent.
    m_groups[static_cast<unsigned>(index)]->hide();
    m_groups.RemoveAt(static_cast<unsigned>(index));
    // In floating mode the stored numbers must survive the removal, because the return to tabs
    // rebuilds the groups from them.
    if (!m_tabbed || m_groups.IsEmpty())
        return;
    for (unsigned i = 0; i < m_groups.GetCount(); ++i)
        for (QMdiSubWindow* window : m_groups[i]->subWindowList(QMdiArea::CreationOrder))
            window->setProperty(kTabbedGroupIndexProperty, static_cast<int>(i));
    m_groups[static_cast<unsigned>(m_activeGroup)]->FocusCurrentSubWindow();
    UpdateGroupTabColors();
}

QMdiSubWindow* VMdiClientArea::MoveSubWindow(QMdiSubWindow* window, int source, int target)
{
    VMdiArea* from = m_groups[static_cast<unsigned>(source)];
    // The target named when the call began, wherever it stands afterwards.
    VMdiArea* to = static_cast<unsigned>(target) < m_groups.GetCount() ? m_groups[static_cast<unsigned>(target)]
                                                                        : nullptr;
    // True means the group lost its last window and has already left m_groups, so indexes above
    // source have shifted. Moving from 1 to 2, the target may now stand at 1, but the pointer
    // still leads to it.
    if (from->DetachSubWindow(window))
        delete from;
    // These attributes mark a size and position set explicitly; cleared, they leave the new area
    // free to lay the window out.
    window->setAttribute(Qt::WA_Resized, false);
    window->setAttribute(Qt::WA_Moved, false);
    if (!to || to == from)
        to = m_groups[static_cast<unsigned>(CreateGroup())];
    return to->Add(window);
}

void VMdiClientArea::MoveSubWindowToGroup(QMdiSubWindow* window, int target)
{
    for (VMdiArea* group : m_groups)
        group->SetTabbedMode(false);
    QMdiSubWindow* moved = MoveSubWindow(window, m_activeGroup, target);
    // The number is looked up after the move, since target is out of date if the source group was
    // removed.
    for (unsigned i = 0; i < m_groups.GetCount(); ++i)
        if (m_groups[i]->subWindowList().contains(moved))
            moved->setProperty(kTabbedGroupIndexProperty, static_cast<int>(i));
    moved->show();
    for (VMdiArea* group : m_groups)
        group->SetTabbedMode(m_tabbed);
    ActivateSubWindow(moved);
}

void VMdiClientArea::MoveActiveSubWindow(bool forward)
{
    QMdiSubWindow* window = GetActiveSubWindow();
    if (!window)
        return;
    bool wrapped = false;
    int index = GetNextGroupIndex(forward, &wrapped);
    // A window is not carried round the ends: in the last group forward does nothing, in the first
    // backward does nothing.
    if (!wrapped)
        MoveSubWindowToGroup(window, index);
}

void VMdiClientArea::ActivateNextGroup(bool forward)
{
    if (m_groups.IsEmpty())
        return;
    bool wrapped = false;
    // The wrapped index is used here, so with a single group Ctrl+Tab on its last window comes
    // round to its first.
    VMdiArea* group = m_groups[static_cast<unsigned>(GetNextGroupIndex(forward, &wrapped))];
    group->setFocus();
    group->ActivateNextSubWindow(forward, true);
}

void VMdiClientArea::NewTabGroup(bool horizontal)
{
    // One splitter holds all groups, so the direction can be chosen only while there are fewer
    // than two; later calls keep it.
    if (m_groups.GetCount() < 2)
        m_splitter->setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
    if (QMdiSubWindow* window = GetActiveSubWindow())
        MoveSubWindowToGroup(window, CreateGroup());
    int count = static_cast<int>(m_groups.GetCount());
    if (count == 0)
        return;
    int length = m_splitter->orientation() == Qt::Horizontal ? width() : height();
    // The handles between the groups take their share, so the groups fill
    // the splitter exactly.
    int each = (length - m_splitter->handleWidth() * (count - 1)) / count;
    // Two groups in 1000 pixels with a handle of 4 get (1000 - 4) / 2 = 498 each.
    m_splitter->setSizes(QList<int>() << QVector<int>(count, each).toList());
}

void VMdiClientArea::SetTabbedMode(bool tabbed, const TabOptions& options)
{
    // Mode and options are stored first because groups created during the moves read both while
    // they are being built.
    m_tabbed = tabbed;
    m_options = options;
    QPointer<QMdiSubWindow> remembered = GetActiveSubWindow();
    if (m_groups.IsEmpty())
        return;
    if (tabbed) {
        for (QMdiSubWindow* window : m_groups[0]->subWindowList(QMdiArea::CreationOrder)) {
            // Windows numbered 0, 1, 1 give two groups: the first stays, the second finds no group
            // 1 and gets a new one, the third joins it.
            int g = window->property(kTabbedGroupIndexProperty).toInt();
            if (g != 0)
                MoveSubWindow(window, 0, g);
            QueueMDIActivate(true, window);
        }
        for (VMdiArea* group : m_groups) {
            QList<QMdiSubWindow*> windows = group->subWindowList(QMdiArea::CreationOrder);
            if (!group->currentSubWindow() && !windows.isEmpty())
                group->setActiveSubWindow(windows.first());
            for (QMdiSubWindow* window : windows)
                window->show();
            group->SetTabbedMode(true);
        }
    } else {
        for (VMdiArea* group : m_groups)
            group->SetTabbedMode(false);
        // MoveSubWindow deletes a group with its last window and takes it out of m_groups, so the
        // loop walks a copy whose pointers turn null.
        QList<QPointer<VMdiArea>> groups;
        for (VMdiArea* group : m_groups)
            groups.append(group);
        for (int g = 0; g < groups.size(); ++g) {
            if (!groups[g])
                continue;
            VMdiArea* group = groups[g];
            for (QMdiSubWindow* window : group->subWindowList(QMdiArea::CreationOrder)) {
                QMdiSubWindow* placed = window;
                if (g != 0) {
                    // The source index is looked up for each window, as earlier removals shift it:
                    // once group 1 is gone, group 2 stands at 1.
                    placed = MoveSubWindow(window, IndexOfGroup(group), 0);
                    placed->show();
                }
                QueueMDIActivate(true, placed);
            }
        }
    }
    if (remembered)
        ActivateSubWindow(remembered);
}

void VMdiClientArea::CascadeWindows()
{
    // SetTabbedMode gathers floating windows in group 0, so that is the group to arrange.
    if (!m_groups.IsEmpty())
        m_groups[0]->cascadeSubWindows();
}

void VMdiClientArea::TileWindows()
{
    if (!m_groups.IsEmpty())
        m_groups[0]->tileSubWindows();
}

void VMdiClientArea::SetBackgroundColor(uint32_t colorRef)
{
    m_customBackground = true;
    m_background = QBrush(QColor::fromRgb(ColorRefToQRgb(colorRef)));
    for (VMdiArea* group : m_groups)
        group->setBackground(m_background);
}

void VMdiClientArea::RefreshActiveWindow()
{
    if (m_groups.IsEmpty() || static_cast<unsigned>(m_activeGroup) >= m_groups.GetCount())
        return;
    VMdiArea* group = m_groups[static_cast<unsigned>(m_activeGroup)];
    if (QMdiSubWindow* window = group->GetCurrentSubWindow())
        group->SetActiveAndFocus(window);
}

void VMdiClientArea::CreateWindowMenuList(QMenu* menu, QAction* placeholder)
{
    m_windowMenu = std::make_unique<VWindowMenuList>(this, menu, placeholder);
}

void VMdiClientArea::UpdateWindowMenu()
{
    if (m_windowMenu)
        m_windowMenu->Update(AllSubWindows());
}

bool VMdiClientArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool control = (key->modifiers() & Qt::ControlModifier) != 0;
        if (control && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            // The press switches groups; the release is swallowed too, without a second switch.
            // The key gets this far when VMdiArea has no further window in that direction.
            if (event->type() == QEvent::KeyPress)
                ActivateNextGroup(key->key() == Qt::Key_Tab);
            return true;
        }
        if (key->key() == Qt::Key_Control)
            return false;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void VMdiClientArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    QBrush brush = m_customBackground ? m_background : palette().brush(QPalette::Dark);
    for (const QRect& rect : event->region())
        painter.fillRect(rect, brush);
}

void GetGlobalRect(QWidget* widget, QRect& out)
{
    // A widget 100 wide at global x 10 spans 10 to 109, hence the - 1; SetGeometryFromRect adds it
    // back, 109 - 10 + 1 = 100.
    out = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->mapToGlobal(QPoint(widget->width() - 1, widget->height() - 1)));
}

void GlobalToLocalRect(QWidget* widget, QRect& rect)
{
    rect = QRect(widget->mapFromGlobal(rect.topLeft()), widget->mapFromGlobal(rect.bottomRight()));
}

void SetGeometryFromRect(QWidget* widget, const QRect& rect)
{
    widget->move(rect.left(), rect.top());
    widget->resize(rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1);
}
