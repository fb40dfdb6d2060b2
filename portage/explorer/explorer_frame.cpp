/*
 * Stacks toolbar, middle part and status bar in one box layout, where the middle is either the
 * list alone or a splitter holding tree and list. Showing or hiding the tree empties that layout
 * and fills it again. The layout numbers pass through ReadLayout and WriteLayout, which pick a
 * text option for separate windows and a tab-state record for tabs; the window placement is stored
 * apart and only for separate windows. Signals of the notifier update the status bar, address box
 * and tree, while focus in a view is reported to the host and application. NewExplorerFrame shows
 * the order of setting up: construct, show, place, lay out, then start the document.
 */
#include "portage/explorer/explorer_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>

#include <algorithm>
#include <vector>
#include <QStyle>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "config/profile_view_states.h"
#include "engine/base/app_services.h"
#include "portage/documents/explorer_document.h"
#include "portage/documents/file_system_document.h"
#include "portage/documents/local_document.h"
#include "portage/explorer/window_toolbar.h"
#include "portage/views/bookmark_menu.h"
#include "portage/views/explorer_list_view.h"
#include "portage/views/explorer_tree_view.h"

int ExplorerFrame::s_cascade = 0;

namespace {

// Null while there is no application object, so callers test the result or fall back to defaults.
GlobalConfig* Options()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

// The status bar's padlock: the resource picture where the program has one,
// else drawn: a shackle over a filled body with a keyhole.
QPixmap LockPixmap(const QPalette& palette)
{
    QPixmap stored(":/ClientConfigUiQt/Resources/lock_16.png");
    if (!stored.isNull())
        return stored.scaled(16, 16);
    QPixmap lock(16, 16);
    lock.fill(Qt::transparent);
    QPainter painter(&lock);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette.color(QPalette::WindowText);
    painter.setPen(QPen(ink, 1.6));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
    // ellipse. Its box runs from y 1.5 to 9.5, so the arc ends at y 5.5, where the two straight
    // legs begin.
    painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
    painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc8, 0x9b, 0x2c));
    // Drawn after the shackle, so that the body, starting at y 7, covers the ends of the legs at
    // 7.5.
    painter.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF(7, 9, 2, 2));
    painter.drawRect(QRectF(7.5, 10.5, 1, 2.5));
    return lock;
}

}  // namespace

// All or nothing: "1,-1,200" gives status bar 1, log position -1 and tree width 200, while "1,200"
// or "1,x,200" gives the whole fallback, never a mixture. Null text counts as empty, which splits
// into one part and so also falls back. Ranges are not checked here; ApplyLayout deals with a
// width that does not fit.
ExplorerFrameLayout ExplorerFrameLayout::Parse(const char* text, const ExplorerFrameLayout& fallback)
{
    QStringList parts = QString::fromUtf8(text ? text : "").split(',');
    if (parts.size() != 3)
        return fallback;
    ExplorerFrameLayout out;
    bool ok[3];
    out.statusBar = parts[0].trimmed().toInt(&ok[0]);
    out.logPosition = parts[1].trimmed().toInt(&ok[1]);
    out.treeWidth = parts[2].trimmed().toInt(&ok[2]);
    return ok[0] && ok[1] && ok[2] ? out : fallback;
}

QString ExplorerFrameLayout::Text() const
{
    return QString("%1,%2,%3").arg(statusBar).arg(logPosition).arg(treeWidth);
}

ExplorerFrame::ExplorerFrame(FileSystemDocument* notifier, ExplorerDocument* document, ChildFrameHost* host,
                             bool isLocal)
    : ChildFrame(host), m_notifier(notifier), m_document(document), m_isLocal(isLocal)
{
    setObjectName(isLocal ? "LocalExplorerFrame" : "SessionExplorerFrame");
    // Closing destroys the frame, so closeEvent is where its state must be saved.
    setAttribute(Qt::WA_DeleteOnClose);
    m_content = new QWidget(this);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QKeySequence filterKey(Qt::ALT | Qt::Key_L);
    m_toolbar = new WindowToolBar(m_content, this, document, filterKey);
    m_list = new ExplorerListView(notifier, document, this, m_content);
    m_statusBar = new StatusLine(m_content);
    m_statusBar->setObjectName("ExplorerStatusBar");
    m_lockLabel = new QLabel(m_statusBar);
    m_lockLabel->setObjectName("LockLabel");
    m_lockLabel->setPixmap(LockPixmap(palette()));
    // Clear of the window's edge where no size grip stands beside it.
    m_lockLabel->setContentsMargins(2, 0, 4, 0);
    m_lockLabel->hide();
    m_statusBar->addPermanentWidget(m_lockLabel);
    m_layout->addWidget(m_toolbar);
    m_layout->addWidget(m_list, 1);
    m_layout->addWidget(m_statusBar);
    setWidget(m_content);
    SetActiveView(m_list);
    m_list->SetHost(host);

    // Qt::WidgetShortcut limits both keys to the time the list itself has the focus, so Delete
    // pressed in a toolbar box edits text instead of deleting files.
    for (QKeySequence key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}) {
        auto* shortcut = new QShortcut(key, m_list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &ExplorerFrame::OnFileDelete);
    }
    // The wider context lets the key work from any child of this frame, yet not from another
    // window's frame that registers the same key.
    auto* filter = new QShortcut(filterKey, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(filter, &QShortcut::activated, this, &ExplorerFrame::OnGotoFilterEdit);
    connect(notifier, &FileSystemDocument::UpdateView, this, &ExplorerFrame::OnUpdateView);
    connect(notifier, &FileSystemDocument::AddressAdded, this, &ExplorerFrame::OnAddressAdded);
    connect(notifier, &FileSystemDocument::AddressRemoved, this, &ExplorerFrame::OnAddressRemoved);
    connect(notifier, &FileSystemDocument::FolderTreeLost, this, [this] { ShowTree(false); });
    connect(notifier, &FileSystemDocument::EncryptionKnown, this, &ExplorerFrame::ShowLockLabel);
    connect(m_list, &ExplorerListView::FileViewFocused, this, &ExplorerFrame::OnViewFocused);
    connect(notifier, &FileSystemDocument::NewFileRequested, m_list, &ExplorerListView::OnNewFileRequested);
}

ExplorerFrame::~ExplorerFrame() = default;

QWidget* ExplorerFrame::GetContentWidget() const
{
    return m_content;
}

void ExplorerFrame::InitialUpdate(bool activate)
{
    // Shown and laid out with its tree first, so that default column
    // widths share the list's real width.
    if (activate)
        ShowChild();
    ApplyLayout();
    // Layouts are normally recalculated on a later event; activating them forces it now. The outer
    // one goes first because it gives m_content the width that the inner one shares out, and
    // SetUpColumns needs the result.
    if (QLayout* outer = layout())
        outer->activate();
    m_layout->activate();
    m_list->SetUpColumns();
}

// With neither view active the default EditState is returned. The m_tree test keeps a null active
// view from matching a missing tree.
EditState ExplorerFrame::GetEditState() const
{
    EditState state;
    ExplorerViewBase* view = nullptr;
    if (GetActiveView() == m_list)
        view = m_list;
    else if (m_tree && GetActiveView() == m_tree)
        view = m_tree;
    if (view) {
        state.canCut = state.canCopy = view->CanEditCutCopy();
        state.canPaste = view->CanEditPaste();
        state.canSelectAll = state.canInvertSelection = true;
        state.target = GetActiveView();
    }
    return state;
}

void ExplorerFrame::ShowLockLabel(bool show)
{
    m_lockLabel->setVisible(show);
}

void ExplorerFrame::SaveLayout()
{
    GlobalConfig* options = Options();
    if (options == nullptr)
        return;
    // Reads the stored layout before filling it, so fields that FillLayout does not set survive.
    // Here that is the log position: a stored "1,120,200" saved with the tree hidden becomes
    // "1,120,-1".
    ExplorerFrameLayout layout = ReadLayout();
    FillLayout(layout);
    WriteLayout(layout);
}

ExplorerFrameLayout ExplorerFrame::ReadLayout() const
{
    GlobalConfig* options = Options();
    if (options == nullptr)
        return {};
    ExplorerFrameLayout windowed = ExplorerFrameLayout::Parse(options->GetText(StateOption()).GetString(), {});
    // The option is a tab-state record: its items hold the three integers.
    // A first tab takes the windowed layout.
    VProfileTabState* tab = IsTabbedView() ? options->GetTabState(TabStateOption()) : nullptr;
    // All three items must be there before GetAt reads indexes 0 to 2; a shorter record is treated
    // like a missing one.
    if (tab == nullptr || tab->m_items.GetCount() < 3)
        return windowed;
    ExplorerFrameLayout tabbed;
    tabbed.statusBar = tab->GetAt(0);
    tabbed.logPosition = tab->GetAt(1);
    tabbed.treeWidth = tab->GetAt(2);
    return tabbed;
}

// The display mode at the time of the call decides which record is written, so a switch of mode
// must save before it changes and restore afterwards.
void ExplorerFrame::WriteLayout(const ExplorerFrameLayout& layout)
{
    GlobalConfig* options = Options();
    if (options == nullptr)
        return;
    if (!IsTabbedView()) {
        options->SetText(StateOption(), layout.Text().toUtf8().constData());
        return;
    }
    if (VProfileTabState* tab = options->GetTabState(TabStateOption())) {
        tab->Clear();
        tab->SetAt(0, layout.statusBar);
        tab->SetAt(1, layout.logPosition);
        tab->SetAt(2, layout.treeWidth);
    }
}

void ExplorerFrame::SaveFrameState()
{
    SaveLayout();
    SavePlacement();
}

void ExplorerFrame::RestoreFrameState()
{
    ApplyLayout();
    if (!IsTabbedView())
        RestorePlacement();
}

void ExplorerFrame::FillLayout(ExplorerFrameLayout& layout) const
{
    // Hidden while the window is, so the record says what was asked.
    layout.statusBar = m_statusBar->isVisibleTo(m_content) ? 1 : 0;
    // Without a splitter the width is stored as -1, which ApplyLayout reads as no stored width.
    layout.treeWidth = m_treeSplitter ? m_treeSplitter->sizes().value(0, -1) : -1;
}

QWidget* ExplorerFrame::CurrentContent() const
{
    return m_treeSplitter ? static_cast<QWidget*>(m_treeSplitter) : m_list;
}

// The closing show() is needed because Qt hides a widget when setParent gives it a new parent, as
// happens to the list when the tree goes.
void ExplorerFrame::PlaceContent(QWidget* content)
{
    m_layout->addWidget(m_toolbar);
    m_layout->addWidget(content, 1);
    m_layout->addWidget(m_statusBar);
    content->show();
}

void ExplorerFrame::ApplyLayout()
{
    GlobalConfig* options = Options();
    ExplorerFrameLayout layout = ReadLayout();
    m_statusBar->setVisible(layout.statusBar != 0);
    // A tab has no corner of its own to drag.
    m_statusBar->setSizeGripEnabled(!IsTabbedView());
    // Without options the tree is shown wherever the document supports one; with them the user's
    // flag decides as well.
    bool wanted = m_document->SupportsFolderTree() && (options == nullptr || options->GetFlag("Display Folder Tree"));
    if (!wanted) {
        if (m_tree)
            ShowTree(false);
        return;
    }
    if (!m_tree)
        ShowTree(true);
    int width = m_content->width();
    // With a content width of 800, a stored 200 and a handle of 5, the sizes are 200 and 595. A
    // stored -1, or 800 and above, gives 200 and 600 instead, and the splitter fits those to the
    // space it has.
    int tree = layout.treeWidth;
    // No stored width, or one the window cannot hold: a quarter of it.
    if (tree < 0 || tree >= width)
        m_treeSplitter->setSizes({width / 4, std::max(width - width / 4, 0)});
    else
        m_treeSplitter->setSizes({tree, width - tree - m_treeSplitter->handleWidth()});
    // Read back rather than copied from the request, since the splitter may adjust sizes to the
    // minimum widths of its widgets.
    m_treeWidth = m_treeSplitter->sizes().value(0);
}

// takeAt hands over the layout item, which must be deleted here. Deleting it leaves the widget
// alive, so toolbar, list and status bar can be placed again.
void ExplorerFrame::TakeWidgetsOut()
{
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
}

// Needs m_tree to be set already. Adding the tree and the list makes the splitter their parent,
// which LayoutWithoutTree has to take into account.
void ExplorerFrame::LayoutWithTree()
{
    TakeWidgetsOut();
    m_treeSplitter = new QSplitter(Qt::Horizontal, m_content);
    m_treeSplitter->setObjectName("TreeSplitter");
    m_treeSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_treeSplitter->addWidget(m_tree);
    m_treeSplitter->addWidget(m_list);
    // Stretch 0 for the tree and 1 for the list gives the list the extra width when the window
    // grows.
    m_treeSplitter->setStretchFactor(0, 0);
    m_treeSplitter->setStretchFactor(1, 1);
    connect(m_treeSplitter, &QSplitter::splitterMoved, this, &ExplorerFrame::OnVerticalSplitterMoved);
    PlaceContent(m_treeSplitter);
}

void ExplorerFrame::LayoutWithoutTree()
{
    TakeWidgetsOut();
    // The list must leave the splitter before the delete, or it would be destroyed along with it.
    // The tree stays inside on purpose and its pointer is cleared below.
    m_list->setParent(m_content);
    delete m_treeSplitter;   // with the tree view
    m_treeSplitter = nullptr;
    m_tree = nullptr;
    PlaceContent(m_list);
}

// Does nothing if the tree is already in the state asked for, so it can be called repeatedly. The
// new tree is put into the layout before it is built along the list's folder.
void ExplorerFrame::ShowTree(bool show)
{
    // A flat server never gets a tree.
    if (show == (m_tree != nullptr) || (show && !m_document->SupportsFolderTree()))
        return;
    if (!show) {
        LayoutWithoutTree();
        return;
    }
    m_tree = new ExplorerTreeView(m_notifier, m_document, this, m_content);
    m_tree->SetHost(GetHost());
    connect(m_tree, &ExplorerTreeView::FileViewFocused, this, &ExplorerFrame::OnViewFocused);
    LayoutWithTree();
    m_tree->BuildTreeAlong(m_list->GetShownFolder());
}

void ExplorerFrame::OnViewHierarchy()
{
    ShowTree(m_tree == nullptr);
}

void ExplorerFrame::OnViewAllFiles()
{
    if (m_document->CanToggleHiddenFiles())
        m_document->SetShowHiddenFiles(!m_document->GetShowHiddenFiles());
}

void ExplorerFrame::OnUpdateFileOpenBookmarkMenu(QMenu* menu)
{
    FillBookmarkMenu(menu, m_document->GetBookmarkMenuItems(), [this](int index) { OpenBookmark(index); });
}

void ExplorerFrame::OpenBookmark(int index)
{
    m_list->OpenBookmark(index);
}

void ExplorerFrame::OnVerticalSplitterMoved(int position, int)
{
    m_treeWidth = position;
}

// s_cascade is shared by all frames and grows by one title bar height on each call. With a height
// of 24 the windows open at 0, 24 and 48, until ResetCascade starts again at 0.
void ExplorerFrame::SetDefaultGeometry()
{
    setGeometry(s_cascade, s_cascade, 400, 300);
    raise();
    s_cascade += style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
}

void ExplorerFrame::RestorePlacement()
{
    GlobalConfig* options = Options();
    VWindowPlacement stored;
    if (IsTabbedView())
        return;
    if (options == nullptr || !options->GetPlacement(PlacementOption(), stored)) {
        SetDefaultGeometry();
        return;
    }
    WindowPlacement placement;
    placement.showState = int32_t(stored.showCommand);
    placement.left = stored.left;
    placement.top = stored.top;
    placement.right = stored.right;
    placement.bottom = stored.bottom;
    // An empty stored rectangle counts as no placement, so the window does not open without a
    // visible size.
    if (placement.IsEmpty())
        SetDefaultGeometry();
    else
        SetWindowPlacement(placement);
}

void ExplorerFrame::SavePlacement()
{
    GlobalConfig* options = Options();
    WindowPlacement placement;
    // A tab's size is the tab group's, not the window's.
    if (options == nullptr || IsTabbedView() || !GetWindowPlacement(placement))
        return;
    VWindowPlacement stored;
    // The existing record is read first and then changed, so members not assigned below keep their
    // stored values. If it cannot be read, nothing is written.
    if (!options->GetPlacement(PlacementOption(), stored))
        return;
    stored.length = sizeof stored;
    stored.showCommand = uint32_t(placement.showState);
    stored.left = placement.left;
    stored.top = placement.top;
    stored.right = placement.right;
    stored.bottom = placement.bottom;
    options->SetPlacement(PlacementOption(), stored);
}

void ExplorerFrame::GetActiveViewSelection(ItemList& items, bool& parentEntry) const
{
    items.clear();
    parentEntry = false;
    if (GetActiveView() == m_list)
        m_list->ExplorerListViewBase::GetSelectedItems(items, parentEntry);
    else if (m_tree && GetActiveView() == m_tree)
        if (FileAttributes* folder = m_tree->GetSelectedFolder())
            items.push_back(AddRefPointer(folder));
}

void ExplorerFrame::OnFileDelete()
{
    ItemList items;
    bool parent = false;
    GetActiveViewSelection(items, parent);
    // The parent flag goes to CanDelete, which decides whether this selection may be deleted at
    // all.
    if (!items.empty() && m_document->CanDelete(items, parent))
        m_document->Delete(this, items);
}

void ExplorerFrame::OnFileCDUp()
{
    m_list->GoToParent();
}

void ExplorerFrame::OnEditSelectAll()
{
    m_list->SelectAll();
}

void ExplorerFrame::OnEditInvertSelection()
{
    m_list->InvertSelection();
}

void ExplorerFrame::OnViewRefresh()
{
    m_document->RefreshFrame(this);
}

void ExplorerFrame::OnGotoFilterEdit()
{
    m_toolbar->FocusFilter();
}

void ExplorerFrame::OnUpdateView(int hint, ViewUpdateData* data)
{
    // Other hints are ignored, and `data` may be null, so both are tested before the text is read.
    if (hint == kHintStatusText && data)
        m_statusBar->ShowText(QString::fromUtf8(data->text.GetString()));
}

void ExplorerFrame::OnAddressAdded(TemplateFrame* frame, const QString& path)
{
    // The signal comes from the document and carries the frame it concerns, so a frame ignores
    // addresses meant for another.
    if (frame == this)
        m_toolbar->AddAddress(path);
}

void ExplorerFrame::OnAddressRemoved(TemplateFrame* frame, const QString& path)
{
    if (frame == this)
        m_toolbar->RemoveAddress(path);
}

void ExplorerFrame::closeEvent(QCloseEvent* event)
{
    TemplateDocument* document = m_notifier;
    // Asked before anything else happens: a refused close leaves the window open, with the host
    // not told and nothing saved.
    if (document && !document->CanCloseFrame()) {
        event->ignore();
        return;
    }
    if (GetHost())
        GetHost()->OnDocumentWindowClosing(this);
    // Saved while the widgets are still there and the window is open, before the base class goes
    // on with closing.
    SaveFrameState();
    ChildFrame::closeEvent(event);
}

void ExplorerFrame::focusInEvent(QFocusEvent* event)
{
    OnViewFocused();
    ChildFrame::focusInEvent(event);
}

void ExplorerFrame::OnViewFocused()
{
    ChildFrameHost* host = GetHost();
    if (host == nullptr)
        return;
    host->OnFileViewFocused();
    GuiAppBase* app = host->GetApplication();
    if (app == nullptr)
        return;
    // Only a session window sets the active session id. When the focus moves from a session window
    // to the local one, the id keeps naming that session and only the local flag changes.
    if (!m_isLocal)
        app->SetActiveSessionId(m_notifier->GetSessionId());
    app->SetLocalWindowActive(m_isLocal);
}

// Always returns true, which tells Qt the focus was handled, so Tab stays within these stops.
bool ExplorerFrame::focusNextPrevChild(bool next)
{
    // Toolbar, tree, list, toolbar; the toolbar's boxes count as one stop.
    std::vector<QWidget*> stops{m_toolbar};
    if (m_tree)
        stops.push_back(m_tree);
    stops.push_back(m_list);
    QWidget* focus = QApplication::focusWidget();
    // Focus on none of the stops counts as the toolbar, index 0.
    size_t at = 0;
    for (size_t i = 0; i < stops.size(); i++)
        if (focus && (focus == stops[i] || stops[i]->isAncestorOf(focus)))
            at = i;
    // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero: with
    // three stops, going back from 0 gives (0 + 3 - 1) % 3 = 2, the list.
    size_t to = next ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
    if (stops[to] == m_toolbar)
        m_toolbar->FocusAddress();
    else
        stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The one document serves as both notifier and explorer document. It learns its frame before Start
// runs, and InitialUpdate gets false because ShowChild has already been called. The title is read
// last, after Start.
ExplorerFrame* NewExplorerFrame(LocalDocument* document, ChildFrameHost* host)
{
    auto* frame = new ExplorerFrame(document, document, host, true);
    document->SetFrame(frame);
    frame->ShowChild();
    frame->RestorePlacement();
    frame->InitialUpdate(false);
    document->Start(frame);
    frame->SetTitle(document->GetTitle().GetString());
    return frame;
}
