/*
 * Puts the session window's explorer content and its log view into one vertical splitter and
 * rebuilds that arrangement when the log is switched. MakeLogView comes before PlaceContent, which
 * makes the splitter only if m_log exists; without one the base class places the content alone.
 * After a rebuild SizeLogPane divides the height from the stored layout. The PGP and manual
 * transfer commands go on to the remote document and its session's config.
 */
#include "portage/explorer/explorer_tri_frame.h"

#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "engine/base/app_services.h"
#include "portage/documents/remote_document.h"
#include "portage/explorer/window_toolbar.h"
#include "portage/views/debug_view.h"
#include "portage/views/explorer_list_view.h"

namespace {

GlobalConfig* Options()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

}  // namespace

ExplorerTriFrame::ExplorerTriFrame(RemoteDocument* document, ChildFrameHost* host)
    : ExplorerFrame(document, document, host, false), m_remote(document)
{
    // Made before the session opens, so that its first lines are shown.
    MakeLogView();
    // Virtual calls in the base constructor cannot reach this class's PlaceContent, so the content
    // is taken out and placed again now that m_log is set.
    TakeWidgetsOut();
    PlaceContent(CurrentContent());
}

ExplorerTriFrame::~ExplorerTriFrame() = default;

void ExplorerTriFrame::MakeLogView()
{
    m_log = new DebugView(GetNotifier(), GetContent());
    // The scroll area's own minimum would overrule the quarter a small
    // window leaves the pane.
    m_log->setMinimumSize(1, 1);
}

void ExplorerTriFrame::PlaceContent(QWidget* content)
{
    if (m_log == nullptr) {
        ExplorerFrame::PlaceContent(content);
        return;
    }
    if (m_logSplitter == nullptr) {
        m_logSplitter = new QSplitter(Qt::Vertical, GetContent());
        m_logSplitter->setObjectName("LogSplitter");
        m_logSplitter->setChildrenCollapsible(false);
        connect(m_logSplitter, &QSplitter::splitterMoved, this, &ExplorerTriFrame::OnHorizontalSplitterMoved);
    }
    m_logSplitter->insertWidget(0, content);
    m_logSplitter->addWidget(m_log);
    // With factors 0 and 1 a taller window gives its extra height to the log and leaves the
    // content's height alone.
    m_logSplitter->setStretchFactor(0, 0);
    m_logSplitter->setStretchFactor(1, 1);
    // Reparenting hides a widget, and the splitter does not show one that was hidden explicitly.
    content->show();
    ExplorerFrame::PlaceContent(m_logSplitter);
}

// Takes the live upper height from the splitter; -1 says there is no pane, and SizeLogPane reads
// it as no stored place.
void ExplorerTriFrame::FillLayout(ExplorerFrameLayout& layout) const
{
    ExplorerFrame::FillLayout(layout);
    layout.logPosition = m_logSplitter ? m_logSplitter->sizes().value(0, -1) : -1;
}

int ExplorerTriFrame::GetLogSplitterHandleWidth() const
{
    return m_logSplitter ? m_logSplitter->handleWidth() : 0;
}

int ExplorerTriFrame::GetStatusBarHeight() const
{
    QStatusBar* bar = GetStatusBar();
    return bar->isVisibleTo(GetContent()) ? bar->sizeHint().height() : 0;
}

int ExplorerTriFrame::GetLogAreaHeight()
{
    // The window's own layout first: it sizes the content the box lays out.
    if (QLayout* outer = layout())
        outer->activate();
    // Qt leaves a changed layout to a later event; without activating both here the height read
    // below could be the one from before the change.
    GetBoxLayout()->activate();
    QWidget* middle = m_logSplitter ? static_cast<QWidget*>(m_logSplitter) : CurrentContent();
    return middle->height();
}

void ExplorerTriFrame::ShowLogPane()
{
    if (m_log)
        return;
    QWidget* content = CurrentContent();
    TakeWidgetsOut();
    MakeLogView();
    PlaceContent(content);
}

void ExplorerTriFrame::HideLogPane()
{
    if (m_log == nullptr)
        return;
    QWidget* content = CurrentContent();
    TakeWidgetsOut();
    // Out of the splitter first, because deleting a splitter deletes the widgets still in it.
    content->setParent(GetContent());
    delete m_logSplitter;   // with the log view
    m_logSplitter = nullptr;
    m_log = nullptr;
    ExplorerFrame::PlaceContent(content);
}

void ExplorerTriFrame::SetLogSizes(int upper, int lower)
{
    // Recorded here because setSizes does not emit splitterMoved, which reports drags to
    // OnHorizontalSplitterMoved.
    m_logPosition = upper;
    if (m_logSplitter)
        m_logSplitter->setSizes({upper, lower});
    else
        CurrentContent()->resize(CurrentContent()->width(), upper);
}

// In a height of 401 no stored place gives 300 and 101; a stored 250 with a 5 pixel handle gives
// 250 and 146. A stored 398 would leave -2 for the log, which becomes 0.
void ExplorerTriFrame::SizeLogPane(int upper)
{
    int height = GetLogAreaHeight();
    // No stored place, or one the window cannot hold: three quarters.
    if (upper < 0 || upper >= height)
        SetLogSizes(height * 3 / 4, std::max(height - height * 3 / 4, 0));
    else
        SetLogSizes(upper, std::max(height - upper - GetLogSplitterHandleWidth(), 0));
}

void ExplorerTriFrame::ApplyLayout()
{
    // The tree first: making it puts a new widget into the log splitter,
    // which would share its heights out again.
    ExplorerFrame::ApplyLayout();
    GlobalConfig* options = Options();
    if (options == nullptr || options->GetFlag("Display Log")) {
        ShowLogPane();
        SizeLogPane(ReadLayout().logPosition);
        m_logShown = true;
    } else if (m_log) {
        HideLogPane();
        m_logShown = false;
    }
}

void ExplorerTriFrame::OnViewLog()
{
    if (m_log) {
        // Saved while the splitter still exists: after HideLogPane, FillLayout would report -1 and
        // the upper height would be lost.
        SaveLayout();
        HideLogPane();
    } else {
        ShowLogPane();
        SizeLogPane(ReadLayout().logPosition);
    }
    m_logShown = m_log != nullptr;
    if (GlobalConfig* options = Options())
        options->SetFlag("Display Log", m_logShown);
}

void ExplorerTriFrame::OnHorizontalSplitterMoved(int position, int)
{
    m_logPosition = position;
}

// Null without a session, which the PGP methods take as not offered, not checked and nothing to
// switch.
SessionConfig* ExplorerTriFrame::GetSessionConfig() const
{
    Session* session = m_remote->GetSession();
    return session ? session->GetConfig() : nullptr;
}

bool ExplorerTriFrame::CanUsePgpForAllTransfers() const
{
    SessionConfig* config = GetSessionConfig();
    return config && config->HasPgpCommand();
}

bool ExplorerTriFrame::IsUsingPgpForAllTransfers() const
{
    SessionConfig* config = GetSessionConfig();
    return config && config->UsesPgpForAllTransfers();
}

void ExplorerTriFrame::OnOptionsUsePgpForAllTransfers()
{
    if (SessionConfig* config = GetSessionConfig())
        config->SetPgpForAllTransfers(!config->UsesPgpForAllTransfers());
}

EditState ExplorerTriFrame::GetEditState() const
{
    if (m_log && m_log->hasFocus()) {
        EditState state;
        state.canCopy = m_log->HasSelection();
        state.canSelectAll = m_log->HasLines();
        state.target = m_log;
        return state;
    }
    return ExplorerFrame::GetEditState();
}

// With ".." selected the other selected items are dropped and an empty list is passed.
void ExplorerTriFrame::OnFileDownloadSpecial()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    // ".." among them: the shown folder is the item.
    m_remote->DownloadWithDialog(this, parent ? FileObjectList() : ToFileObjects(items));
}

void ExplorerTriFrame::OnFileUploadSpecial()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    m_remote->UploadWithDialog(this, parent ? FileObjectList() : ToFileObjects(items));
}

ExplorerTriFrame* NewExplorerTriFrame(RemoteDocument* document, ChildFrameHost* host)
{
    auto* frame = new ExplorerTriFrame(document, host);
    // Set before ShowChild, since ChildFrame::ShowChild runs pending events and handlers may run
    // before it returns.
    document->SetFrame(frame);
    frame->ShowChild();
    frame->RestorePlacement();
    frame->InitialUpdate(false);
    VString name = document->GetSessionName();
    Session* session = document->GetSession();
    // The session name wins, then the host name; with neither the title is empty.
    if (name.IsEmpty() && session)
        name = session->GetHostName();
    frame->SetTitle(name.GetString());
    return frame;
}
