#include "options/session_manager/connect_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "config/model/session_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/widgets/auto_hide_bar.h"
#include "options/session_manager/connect_dialog_sink.h"
#include "options/session_tree/session_tree_widget.h"

namespace {

const int kDefaultHeight = 450;
const uint32_t kMessageSessionManager = 0x6109000Cu;

bool Inside(QWidget* widget, QWidget* ancestor)
{
    for (; widget; widget = widget->parentWidget())
        if (widget == ancestor)
            return true;
    return false;
}

}  // namespace

Qt::DockWidgetArea DockAreaFromCode(int code)
{
    switch (code) {
    case 1: return Qt::RightDockWidgetArea;
    case 2: return Qt::TopDockWidgetArea;
    case 3: return Qt::BottomDockWidgetArea;
    default: return Qt::LeftDockWidgetArea;
    }
}

int DockCodeFromArea(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::RightDockWidgetArea: return 1;
    case Qt::TopDockWidgetArea: return 2;
    case Qt::BottomDockWidgetArea: return 3;
    default: return 0;
    }
}

// ---- ConnectViewBase

DockWindowState ConnectViewBase::ReadState()
{
    return GetSink() ? GetSink()->GetSessionManagerState() : DockWindowState();
}

void ConnectViewBase::Write(const DockWindowState& state)
{
    if (GetSink())
        GetSink()->SetSessionManagerState(state);
}

void ConnectViewBase::SaveDockState()
{
    DockWindowState state = ReadState();
    state.placement = GetDockState();
    if (state.placement != 1)
        state.dockArea = GetDockArea();
    if (state.placement == 0)
        state.splitSide = GetSplitSide();
    Write(state);
}

void ConnectViewBase::RecordDockedSize(int width, int height)
{
    DockWindowState state = ReadState();
    state.dockedHeight = height;
    state.dockedWidth = width;
    Write(state);
}

void ConnectViewBase::RecordFloatingRect(const QRect& frame, bool moved)
{
    DockWindowState state = ReadState();
    if (moved)
        state.placement = 1;
    state.left = frame.left();
    state.top = frame.top();
    state.right = frame.left() + frame.width();
    state.bottom = frame.top() + frame.height();
    Write(state);
}

int ConnectViewBase::GetSplitSide()
{
    QRect pane, companion;
    if (!GetPaneGeometry(pane) || !GetCompanionGeometry(companion))
        return ReadState().splitSide;
    return SplitSide(pane, companion, GetDockArea());
}

int ConnectViewBase::SplitSide(const QRect& pane, const QRect& companion, int code)
{
    if (pane.top() == companion.top() && pane.bottom() == companion.bottom())
        return pane.left() >= companion.left() ? 3 : 2;
    switch (code) {
    case 0: return pane.left() != companion.left() ? 1 : 0;
    case 1: return pane.right() != companion.right() ? 1 : 0;
    case 3: return pane.top() > companion.top() ? 1 : 0;
    default: return 0;
    }
}

// ---- ConnectView

ConnectView::ConnectViewLayoutWidget::ConnectViewLayoutWidget(ConnectView* pane) : QWidget(pane), m_pane(pane)
{
    setObjectName("ConnectViewLayoutWidget");
}

QSize ConnectView::ConnectViewLayoutWidget::sizeHint() const
{
    QMainWindow* window = m_pane->HostWindow();
    if (!window || m_pane->isFloating())
        return QWidget::sizeHint();
    QSize size;
    if (!m_pane->m_notYetShown) {
        size = QWidget::size();
    } else {
        DockWindowState state = m_pane->ReadState();
        size = state.dockedWidth && state.dockedHeight ? QSize(state.dockedWidth, state.dockedHeight)
                                                       : QSize(m_pane->m_defaultWidth, kDefaultHeight);
    }
    switch (m_pane->GetDockArea()) {
    case 0:
    case 1: return QSize(size.width(), -1);
    case 2: return QSize(-1, size.height());
    default:
        if (m_pane->GetSplitSide() >= 2)
            return QSize(-1, -1);
        return QSize(-1, size.height());
    }
}

void ConnectView::ConnectViewLayoutWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A hidden pane is laid out in whatever holds it (a picture of the
    // window lays out the unshown auto-hide popup): not a size to keep.
    if (!m_pane->isFloating() && m_pane->isVisible())
        m_pane->RecordDockedSize(width(), height());
}

ConnectView::ConnectView(const QString& title, bool hideProductToggles, bool alwaysInTab, bool selectionMode,
                         const char* initialPath, IConnectDialogSink* sink)
    : QDockWidget(sink ? sink->GetMainWindow() : nullptr), ConnectViewBase(sink)
{
    setObjectName("ConnectView");
    setWindowTitle(title);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    m_tree = new SessionTreeWidget(hideProductToggles, alwaysInTab, selectionMode, true, initialPath, this, this);
    auto* actions = new QToolBar(this);
    actions->setObjectName("ptoolbarSessionManager");
    actions->setIconSize(m_tree->GetToolBarIconSize());
    m_defaultWidth = m_tree->AddToolBarActions(actions, true) + 20;
    auto* filterBar = new QToolBar(this);
    filterBar->setObjectName("ptoolbarSessionFilter");
    m_filter = new FilterEditBox(this, filterBar, m_tree, ToQString(m_tree->GetFilterHint()), true);
    filterBar->addWidget(m_filter);
    // The placeholder names the filter's key: cut short, it is lost.
    int filterWidth = m_filter->PlaceholderWidth() + filterBar->sizeHint().width() - m_filter->sizeHint().width();
    m_defaultWidth = std::max(m_defaultWidth, filterWidth);
    connect(m_filter, &QLineEdit::textChanged, m_tree, &SessionTreeWidget::OnSessionFilterChange);

    auto* content = new ConnectViewLayoutWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(actions);
    layout->addWidget(filterBar);
    layout->addSpacing(2);
    layout->addWidget(m_tree);
    setWidget(content);
    setFocusProxy(m_tree);

    if (sink) {
        DockWindowState state = sink->GetSessionManagerState();
        QRect floating(state.left, state.top, state.right - state.left, state.bottom - state.top);
        if (state.placement == 1 && floating.width() > 0 && floating.height() > 0)
            setGeometry(floating);
        else if (state.dockedWidth)
            resize(state.dockedWidth, state.dockedHeight);
    }
    connect(this, &QDockWidget::dockLocationChanged, this, &ConnectView::OnDockLocationChanged);
    if (auto* button = findChild<QAbstractButton*>("qt_dockwidget_floatbutton")) {
        disconnect(button, &QAbstractButton::clicked, this, nullptr);
        connect(button, &QAbstractButton::clicked, this, &ConnectView::OnFloatButtonClicked);
    }
}

ConnectView::~ConnectView()
{
    // The bar may still hold the pane inside its popup.
    if (m_bar)
        m_bar->DetachPane(this);
    // The tree and the filter box call their host when they lose the
    // focus, so they go while this part of the pane is still whole.
    delete widget();
}

QMainWindow* ConnectView::HostWindow() const
{
    return GetSink() ? qobject_cast<QMainWindow*>(GetSink()->GetMainWindow()) : nullptr;
}

void ConnectView::EndDialog(int how)
{
    if (how != 1 || !GetSink())
        return;
    std::vector<SessionConfig*> sessions;
    CollectSelectedSessions(sessions);
    const std::vector<VUnknownPointer<SessionConfig>> held(sessions.begin(), sessions.end());
    if (!sessions.empty())
        GetSink()->ConnectSessions(sessions, TakeConnectMode());
}

int ConnectView::GetDockState()
{
    if (isFloating())
        return 1;
    return m_autoHide ? 2 : 0;
}

int ConnectView::GetDockArea()
{
    if (m_autoHide && m_bar)
        return DockCodeFromArea((Qt::DockWidgetArea)m_bar->GetArea());
    QMainWindow* window = HostWindow();
    return window ? DockCodeFromArea(window->dockWidgetArea(this)) : 0;
}

bool ConnectView::GetPaneGeometry(QRect& rect)
{
    rect = geometry();
    return true;
}

bool ConnectView::GetCompanionGeometry(QRect& rect)
{
    QWidget* companion = GetSink() ? GetSink()->GetCompanionDockWidget() : nullptr;
    if (!companion)
        return false;
    rect = companion->geometry();
    return true;
}

void ConnectView::NotifyPlacement()
{
    if (GetSink())
        GetSink()->OnConnectViewPlacement(this);
}

void ConnectView::CreateAutoHideBar(int code)
{
    QMainWindow* window = HostWindow();
    if (!window || m_bar)
        return;
    m_bar = new VAutoHideBar(window, DockAreaFromCode(code));
    m_bar->setObjectName("ConnectViewAutoHideBar");
}

void ConnectView::Place(bool keepHidden)
{
    QMainWindow* window = HostWindow();
    if (!window)
        return;
    m_placed = true;
    DockWindowState state = ReadState();
    Qt::DockWidgetArea area = DockAreaFromCode(state.dockArea);
    window->addDockWidget(area, this);
    CreateAutoHideBar(state.dockArea);
    if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
        window->addToolBarBreak((Qt::ToolBarArea)area);
    m_bar->SetArea(area);
    window->addToolBar((Qt::ToolBarArea)area, m_bar);
    m_bar->hide();
    auto* companion = qobject_cast<QDockWidget*>(GetSink()->GetCompanionDockWidget());
    if (area == Qt::BottomDockWidgetArea && companion) {
        switch (state.splitSide) {
        case 0: window->splitDockWidget(this, companion, Qt::Vertical); break;
        case 1: window->splitDockWidget(companion, this, Qt::Vertical); break;
        case 2: window->splitDockWidget(this, companion, Qt::Horizontal); break;
        default: window->splitDockWidget(companion, this, Qt::Horizontal); break;
        }
    }
    if (!keepHidden && state.placement == 2)
        ShowAutoHideBar(true);
}

void ConnectView::ShowPane()
{
    if (GetSink()->AttachConnectView(this)) {
        if (m_autoHide && m_bar) {
            m_bar->show();
            m_bar->ShowPane(this);
        } else {
            show();
            raise();
        }
        setFocus();
        return;
    }
    DockWindowState state = ReadState();
    CreateAutoHideBar(state.dockArea);
    if (state.placement != 1) {
        RestoreDocking();
        if (!m_autoHide)
            show();
        return;
    }
    // Floating first, and at least as large as its content allows: the
    // centring takes the size the floating pane will have.
    setFloating(true);
    resize(size().expandedTo(minimumSizeHint()));
    QRect frame(state.left, state.top, state.right - state.left, state.bottom - state.top);
    QWidget* window = GetSink()->GetMainWindow();
    if (frame.width() <= 0 && window)
        frame.setRect(window->x() + (window->width() - width()) / 2, frame.top(), width(), frame.height());
    if (frame.height() <= 0 && window)
        frame.setRect(frame.left(), window->y() + (window->height() - height()) / 2, frame.width(), height());
    setGeometry(frame);
    show();
}

void ConnectView::ScrollToCurrentItem()
{
    if (QTreeWidgetItem* item = m_tree->currentItem())
        m_tree->scrollToItem(item);
}

void ConnectView::ToggleAutoHide()
{
    int code = GetDockArea();
    m_autoHide = !m_autoHide;
    if (!m_bar)
        CreateAutoHideBar(code);
    if (!m_bar)
        return;
    GetSink()->OnConnectViewLayoutChanging();
    if (m_autoHide) {
        hide();
        setFloating(false);
        setFeatures(features() & ~QDockWidget::DockWidgetFloatable);
        // A pane never shown has no width of its own to slide out with.
        if (m_notYetShown) {
            DockWindowState state = ReadState();
            resize(state.dockedWidth ? state.dockedWidth : m_defaultWidth, height());
        }
        m_bar->AttachPane(this, DockAreaFromCode(code));
        m_bar->MoveToArea(DockAreaFromCode(code));
        m_bar->show();
        GetSink()->RestoreFocus();
    } else {
        m_bar->hide();
        m_bar->DetachPane(this);
        Place(true);
        setFeatures(features() | QDockWidget::DockWidgetFloatable);
        show();
    }
    GetSink()->OnConnectViewLayoutChanged(false);
    OnDockStateChanged();
}

void ConnectView::AutoHideOnFocusLoss()
{
    if (!m_autoHide || !m_bar)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (!Inside(focus, m_bar->GetPopup()))
        HideAutoHidePane();
}

bool ConnectView::HideAutoHidePane()
{
    if (!m_autoHide || !m_bar)
        return false;
    QTimer::singleShot(0, m_bar, [bar = m_bar, this] { bar->HidePane(this); });
    return true;
}

void ConnectView::SetAlwaysInTab(bool on) { m_tree->SetAlwaysInTab(on); }

void ConnectView::SetPaneVisible(bool visible)
{
    if (m_autoHide && m_bar) {
        if (visible)
            m_bar->ShowPane(this);
        else
            m_bar->HidePane(this);
        return;
    }
    setVisible(visible);
}

bool ConnectView::IsPaneVisible() const { return isVisible(); }

void ConnectView::RefreshTree()
{
    if (m_tree->IsDeleting())
        m_tree->SetRefreshPending(true);
    else
        m_tree->RefreshView();
}

bool ConnectView::ConnectSelectionInTabs(bool inTab)
{
    if (!isVisible())
        return false;
    m_tree->ConnectWithTabMode(inTab);
    return true;
}

bool ConnectView::HasFocus(bool includeFilter)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_tree)
        return true;
    return includeFilter && focus == m_filter;
}

void ConnectView::ShowAutoHideBar(bool show)
{
    if (!show) {
        if (m_bar)
            m_bar->hide();
        return;
    }
    if (m_autoHide && m_bar)
        m_bar->show();
    else
        ToggleAutoHide();
}

void ConnectView::SuppressFocusOutHide()
{
    m_filter->KeepOnFocusLoss();
    m_tree->KeepOnFocusLoss();
}

void ConnectView::OnDockLocationChanged(Qt::DockWidgetArea area)
{
    if (!isVisible())
        return;
    if (m_bar)
        m_bar->MoveToArea(area);
    QTimer::singleShot(1, this, &ConnectView::OnDockStateChanged);
}

void ConnectView::OnDockStateChanged() { SaveDockState(); }

void ConnectView::OnFloatButtonClicked()
{
    GetSink()->OnConnectViewLayoutChanging();
    hide();
    QTimer::singleShot(1, this, &ConnectView::ToggleFloatState);
}

void ConnectView::ToggleFloatState()
{
    if (!isFloating()) {
        GetSink()->OnConnectViewLayoutChanged(false);
        setFloating(true);
        show();
    } else {
        // A pane that came back floating has no dock area yet.
        if (!m_placed)
            Place(true);
        setFloating(false);
        show();
        GetSink()->OnConnectViewLayoutChanged(false);
    }
    OnDockStateChanged();
}

bool ConnectView::BesideVisibleCompanion()
{
    QWidget* companion = GetSink() ? GetSink()->GetCompanionDockWidget() : nullptr;
    return !isFloating() && GetDockArea() == 3 && companion && companion->isVisible();
}

void ConnectView::FinishDoubleClick()
{
    if (!m_placed) {
        Place(true);
        setFloating(false);
    }
    if (GetSink())
        GetSink()->OnConnectViewLayoutChanged(false);
}

bool ConnectView::event(QEvent* event)
{
    // A floating pane's title bar may be the window manager's.
    bool doubleClick =
        event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::NonClientAreaMouseButtonDblClick;
    if (!doubleClick || !GetSink())
        return QDockWidget::event(event);
    GetSink()->OnConnectViewLayoutChanging();
    // Beside the companion the pane settles first, so the split is kept.
    bool handled;
    if (BesideVisibleCompanion()) {
        FinishDoubleClick();
        handled = QDockWidget::event(event);
    } else {
        handled = QDockWidget::event(event);
        FinishDoubleClick();
    }
    OnDockStateChanged();
    return handled;
}

void ConnectView::moveEvent(QMoveEvent* event)
{
    QDockWidget::moveEvent(event);
    if (isFloating() && isVisible())
        RecordFloatingRect(QRect(frameGeometry().topLeft(), size()), true);
}

void ConnectView::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    if (isFloating() && isVisible())
        RecordFloatingRect(QRect(frameGeometry().topLeft(), size()), false);
    m_tree->updateGeometry();
    widget()->updateGeometry();
    updateGeometry();
}

void ConnectView::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    m_notYetShown = false;
}

void ConnectView::hideEvent(QHideEvent* event)
{
    if (m_filter->text().isEmpty())
        m_tree->SaveExpandState(false);
    QDockWidget::hideEvent(event);
}

void ConnectView::closeEvent(QCloseEvent* event)
{
    QDockWidget::closeEvent(event);
    if (GetSink())
        GetSink()->DetachConnectView();
}

void ConnectView::mousePressEvent(QMouseEvent* event)
{
    QDockWidget::mousePressEvent(event);
    if (GetSink())
        GetSink()->OnConnectViewLayoutChanging();
}

void ConnectView::mouseReleaseEvent(QMouseEvent* event)
{
    QDockWidget::mouseReleaseEvent(event);
    if (GetSink())
        GetSink()->OnConnectViewLayoutChanged(false);
}

// ---- entry points

namespace {

ConnectView* Pane(QWidget* widget) { return qobject_cast<ConnectView*>(widget); }

void SlideIn(ConnectView* pane)
{
    if (pane->IsAutoHide()) {
        pane->ShowAutoHideBar(true);
        pane->SetPaneVisible(true);
    }
    pane->activateWindow();
}

}  // namespace

ConnectView* ShowConnectView(QWidget* mainWindow, bool singleProduct)
{
    IConnectDialogSink* sink = FindConnectDialogSink(mainWindow);
    if (!sink)
        return nullptr;
    ConnectView* pane = Pane(sink->GetConnectView());
    if (!pane)
        pane = new ConnectView(QString::fromUtf8(VReportMessageParams(kMessageSessionManager).GetTextNoNewline()),
                               singleProduct, false, false, nullptr, sink);
    pane->ShowPane();
    pane->ScrollToCurrentItem();
    return pane;
}

void ConnectViewRefresh(QWidget* widget)
{
    if (ConnectView* pane = Pane(widget))
        pane->RefreshTree();
}

bool ConnectViewHasFocus(QWidget* widget, bool includeFilter)
{
    ConnectView* pane = Pane(widget);
    return pane && pane->HasFocus(includeFilter);
}

bool ConnectViewEditCommand(QWidget* widget, int command)
{
    ConnectView* pane = Pane(widget);
    if (!pane || !pane->HasFocus(false))
        return false;
    pane->GetTree()->ExecuteEditCommand(command);
    return true;
}

void ConnectViewShow(bool show, QWidget* widget, uint8_t& autoHideMode)
{
    ConnectView* pane = Pane(widget);
    if (!pane)
        return;
    if (show) {
        if (autoHideMode) {
            pane->RefreshTree();
            pane->ShowAutoHideBar(true);
        } else if (!pane->isVisible() && !pane->IsAutoHide()) {
            pane->RefreshTree();
            pane->show();
        }
        return;
    }
    if (pane->IsAutoHide()) {
        pane->SetPaneVisible(false);
        pane->ShowAutoHideBar(false);
        autoHideMode = 1;
    } else if (pane->isVisible()) {
        pane->hide();
        autoHideMode = 0;
    }
}

void ConnectViewFocus(QWidget* widget)
{
    if (ConnectView* pane = Pane(widget)) {
        SlideIn(pane);
        pane->GetTree()->setFocus();
    }
}

void ConnectViewFocusFilter(QWidget* widget)
{
    if (ConnectView* pane = Pane(widget)) {
        SlideIn(pane);
        pane->FocusFilter();
    }
}

bool ConnectViewRunCommand(QWidget* widget, int command)
{
    ConnectView* pane = Pane(widget);
    if (!pane || !pane->isVisible() || !pane->HasFocus(false))
        return false;
    return pane->GetTree()->RunKeyCommand(command);
}

void ConnectViewEditSession(QWidget* widget)
{
    if (ConnectView* pane = Pane(widget))
        pane->GetTree()->OnEditSession();
}

void ConnectViewShowAutoHide(QWidget* widget, bool show)
{
    ConnectView* pane = Pane(widget);
    if (pane && pane->IsAutoHide() && pane->IsPaneVisible())
        pane->SetPaneVisible(show);
}

void ConnectViewSaveState(QWidget* widget)
{
    if (ConnectView* pane = Pane(widget))
        pane->SaveDockState();
}

bool ConnectViewIsAutoHide(QWidget* widget)
{
    ConnectView* pane = Pane(widget);
    return pane && pane->IsAutoHide();
}

VString ConnectViewGetCurrentFolder(QWidget* widget)
{
    ConnectView* pane = Pane(widget);
    return pane ? pane->GetTree()->GetCurrentFolderPath() : VString();
}

void ConnectViewPrepareClose(QWidget* widget)
{
    if (ConnectView* pane = Pane(widget))
        pane->SuppressFocusOutHide();
}
