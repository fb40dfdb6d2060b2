#include "portage/explorer/explorer_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "portage/documents/explorer_document.h"
#include "portage/documents/file_system_document.h"
#include "portage/documents/local_document.h"
#include "portage/explorer/window_toolbar.h"
#include "portage/views/explorer_list_view.h"

int ExplorerFrame::s_cascade = 0;

namespace {

GlobalConfig* Options()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

}  // namespace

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
    setAttribute(Qt::WA_DeleteOnClose);
    m_content = new QWidget(this);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QKeySequence filterKey(Qt::ALT | Qt::Key_L);
    m_toolbar = new WindowToolBar(m_content, this, document, filterKey);
    m_list = new ExplorerListView(notifier, document, this, m_content);
    m_statusBar = new QStatusBar(m_content);
    m_statusBar->setObjectName("ExplorerStatusBar");
    m_lockLabel = new QLabel(m_statusBar);
    QPixmap lock(":/ClientConfigUiQt/Resources/lock_16.png");
    if (!lock.isNull())
        m_lockLabel->setPixmap(lock.scaled(16, 16));
    m_lockLabel->hide();
    m_statusBar->addPermanentWidget(m_lockLabel);
    m_layout->addWidget(m_toolbar);
    m_layout->addWidget(m_list, 1);
    m_layout->addWidget(m_statusBar);
    setWidget(m_content);
    SetActiveView(m_list);

    for (QKeySequence key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}) {
        auto* shortcut = new QShortcut(key, m_list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &ExplorerFrame::OnFileDelete);
    }
    auto* filter = new QShortcut(filterKey, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(filter, &QShortcut::activated, this, &ExplorerFrame::OnGotoFilterEdit);
    connect(notifier, &FileSystemDocument::UpdateView, this, &ExplorerFrame::OnUpdateView);
    // The local document's address signals; a document without them just has none.
    if (notifier->metaObject()->indexOfSignal("AddressAdded(TemplateFrame*,QString)") >= 0) {
        connect(notifier, SIGNAL(AddressAdded(TemplateFrame*, QString)), this,
                SLOT(OnAddressAdded(TemplateFrame*, QString)));
        connect(notifier, SIGNAL(AddressRemoved(TemplateFrame*, QString)), this,
                SLOT(OnAddressRemoved(TemplateFrame*, QString)));
    }
    if (notifier->metaObject()->indexOfSignal("NewFileRequested(QString)") >= 0)
        connect(notifier, SIGNAL(NewFileRequested(QString)), m_list, SLOT(OnNewFileRequested(QString)));
}

ExplorerFrame::~ExplorerFrame() = default;

QWidget* ExplorerFrame::GetContentWidget() const
{
    return m_content;
}

void ExplorerFrame::InitialUpdate(bool activate)
{
    // Shown first, so that default column widths share a real width.
    if (activate)
        ShowChild();
    m_list->SetUpColumns();
    ApplyLayout();
}

EditState ExplorerFrame::GetEditState() const
{
    EditState state;
    if (GetActiveView() == m_list) {
        state.canCut = state.canCopy = m_list->CanEditCutCopy();
        state.canSelectAll = state.canInvertSelection = true;
        state.target = m_list;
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
    ExplorerFrameLayout layout = ExplorerFrameLayout::Parse(options->GetText(StateOption()).GetString(), {});
    layout.statusBar = m_statusBar->isVisible() ? 1 : 0;
    options->SetText(StateOption(), layout.Text().toUtf8().constData());
}

void ExplorerFrame::ApplyLayout()
{
    GlobalConfig* options = Options();
    ExplorerFrameLayout layout =
        ExplorerFrameLayout::Parse(options ? options->GetText(StateOption()).GetString() : "", {});
    m_statusBar->setVisible(layout.statusBar != 0);
}

void ExplorerFrame::SetDefaultGeometry()
{
    setGeometry(s_cascade, s_cascade, 400, 300);
    raise();
    s_cascade += style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
}

void ExplorerFrame::OnFileDelete()
{
    ItemList items;
    bool parent = false;
    m_list->ExplorerListViewBase::GetSelectedItems(items, parent);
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
    if (hint == kHintStatusText && data)
        m_statusBar->showMessage(QString::fromUtf8(data->text.GetString()));
}

void ExplorerFrame::OnAddressAdded(TemplateFrame* frame, const QString& path)
{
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
    if (document && !document->CanCloseFrame()) {
        event->ignore();
        return;
    }
    SaveLayout();
    ChildFrame::closeEvent(event);
}

bool ExplorerFrame::focusNextPrevChild(bool next)
{
    // Toolbar, list, toolbar: the boxes of the toolbar count as one stop.
    QWidget* focus = QApplication::focusWidget();
    bool inToolbar = focus && m_toolbar->isAncestorOf(focus);
    if (inToolbar)
        m_list->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else
        m_toolbar->FocusAddress();
    return true;
}

ExplorerFrame* NewExplorerFrame(LocalDocument* document, ChildFrameHost* host)
{
    auto* frame = new ExplorerFrame(document, document, host, true);
    document->SetFrame(frame);
    frame->ShowChild();
    frame->SetDefaultGeometry();
    frame->InitialUpdate(false);
    document->Start(frame);
    frame->SetTitle(document->GetTitle().GetString());
    return frame;
}
