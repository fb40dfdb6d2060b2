/*
 * Builds the synchronize window, with its toolbar, path bar, view, log pane and status bar, and
 * the child frame that holds it in the document area. Initialize gives the view its session, then
 * creates and starts the comparison, which reports to the view. While the view is busy, log lines
 * for the pane and repaints of the status bar wait for a short timer, but the host gets its log
 * lines at once. State changes are gathered into one idle pass that updates the toolbar actions.
 * The layout is restored on the first show and saved on close.
 */
#include "portage/synchronize/synchronize_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "config/model/filter_config.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/model/synchronize_profile.h"
#include "config/profile_store.h"
#include "config/profile_view_states.h"
#include "engine/base/app_services.h"
#include "engine/base/log_text.h"
#include "portage/views/debug_view.h"
#include "widgets/helpers/text_elide.h"
#include "widgets/widgets/toolbar_pictures.h"
#include "config/config_save_lock.h"

namespace {

const char kPlacementName[] = "Synchronize Window Placement";
const char kFrameStateName[] = "Synchronize ExplorerFrame State";
const char kReleaseLabel[] = "Official Release - June 14, 2016";
const uint32_t kWindowLogSource = 9;
// The longest wait before lines collected during a busy run are asked to be painted; a larger
// value means fewer repaints but a pane that lags more.
const int kFlushMs = 100;

GlobalConfig* Global()
{
    return GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
}

// Read from the global config at each call, so a caller sees what was last saved. The third value
// steers the split: negative for the default, 0 for no log pane, else the list's height.
VProfileExplorerFrameState FrameState()
{
    VProfileExplorerFrameState state;
    if (GlobalConfig* global = Global())
        state.SetText(global->GetText(kFrameStateName).GetString());
    return state;
}

}  // namespace

// Quick settings live in the global config and other sessions in the session database, so `quick`
// decides where the same data ends up. False means that nothing could be opened or that the save
// failed.
bool StoreSynchronizeSession(SynchronizeConfig& session, bool quick)
{
    // Declared first, so it is released last, after the store below has been closed.
    ConfigSaveLock hold;
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return false;
    if (quick) {
        GlobalConfig* global = Global();
        if (!global)
            return false;
        global->SetQuickSync(session.profile);
        global->SetQuickSyncSet(true);
        return global->Save(store.GetRootKey(), true);
    }
    SessionDatabase database(*store.GetRootKey());
    return database.SaveSynchronizeProfile(session, 0) == kSyncStatusOk;
}

// Path bar.

SynchronizePathBar::SynchronizePathBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("SynchronizePathBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 5, 0);
    m_source = new QLabel(this);
    m_source->setObjectName("plblSourcePath");
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::VLine | QFrame::Raised);
    m_target = new QLabel(this);
    m_target->setObjectName("plblTargetPath");
    for (QLabel* label : {m_source, m_target}) {
        // Keeps a path that contains markup characters from being read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(1);
        QSizePolicy policy = label->sizePolicy();
        policy.setHorizontalStretch(1);
        // With the width hint ignored and a minimum of 1, a long path cannot force the window
        // wider; the text is shortened to fit instead, and the equal stretch gives both sides the
        // same room.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        label->setSizePolicy(policy);
    }
    row->addWidget(m_source, 1);
    row->addWidget(line);
    row->addWidget(m_target, 1);
}

void SynchronizePathBar::SetPath(int side, const VString& text)
{
    if (side < 0 || side > 1)
        return;
    m_paths[side] = text;
    // One more than the highest side set so far. Setting side 1 first gives 2, so side 0 is then
    // refreshed as well, with an empty text.
    m_sides = std::max(m_sides, side + 1);
    UpdateLabel(side);
}

// Shortens from the full path kept in m_paths and not from the label's text, so a path cut in a
// narrow window comes back when the window widens.
void SynchronizePathBar::UpdateLabel(int side)
{
    if (side >= m_sides)
        return;
    QLabel* label = Label(side);
    label->setText(QString::fromUtf8(ElideTextForWidget(label, m_paths[side]).GetString()));
}

void SynchronizePathBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (int side = 0; side < m_sides; ++side)
        UpdateLabel(side);
}

// Its frame in the document area.

SynchronizeChildFrame::SynchronizeChildFrame(ChildFrameHost* host, QWidget* window)
    : ChildFrame(host), m_window(window)
{
    setObjectName("SynchronizeChildFrame");
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(window);
    // Copied once here because the signal connected below reports later changes only.
    setWindowTitle(window->windowTitle());
    // The window closes itself (its close command, a failed start): the
    // frame goes with it.
    connect(window, &QObject::destroyed, this, [this] { CloseLater(); });
    connect(window, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
}

SynchronizeChildFrame::~SynchronizeChildFrame()
{
    // The window goes with the frame: it no longer asks to close it.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
}

// The window.

SynchronizeFrame::SynchronizeFrame(ISynchronizeWindowHost* host, QWidget* parent)
    : QWidget(parent), m_host(host), m_operationId(GetApp() ? GetApp()->GetNextOperationId() : 0)
{
    setObjectName("SynchronizeFrame");
    setAttribute(Qt::WA_DeleteOnClose);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName("SynchronizeToolBar");
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pathBar = new SynchronizePathBar(this);
    m_view = new SynchronizeView(this, this);
    m_status = new QStatusBar(this);
    m_status->setObjectName("SynchronizeStatusBar");
    m_status->setSizeGripEnabled(false);
    m_layout->addWidget(m_toolbar);
    m_layout->addWidget(m_pathBar);
    m_layout->addWidget(m_view, 1);
    m_layout->addWidget(m_status);
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(kFlushMs);
    connect(m_flushTimer, &QTimer::timeout, this, &SynchronizeFrame::FlushDeferred);

    struct ActionInfo {
        const char* text;
        QStyle::StandardPixmap icon;
        void (SynchronizeFrame::*slot)();
        bool separatorAfter;
    };
    const ActionInfo actions[6] = {
        {"Synchronize All", QStyle::SP_BrowserReload, &SynchronizeFrame::OnSynchronizeAll, true},
        {"Upload", QStyle::SP_ArrowUp, &SynchronizeFrame::OnSynchronizeUpload, false},
        {"Download", QStyle::SP_ArrowDown, &SynchronizeFrame::OnSynchronizeDownload, true},
        {"Refresh", QStyle::SP_BrowserReload, &SynchronizeFrame::OnSynchronizeRefresh, false},
        {"Stop", QStyle::SP_BrowserStop, &SynchronizeFrame::OnSynchronizeStop, true},
        {"Properties", QStyle::SP_FileDialogInfoView, &SynchronizeFrame::OnSynchronizeProperties, false},
    };
    for (int i = 0; i < 6; ++i) {
        // Synchronize All has the picture of the main window's Synchronize:
        // with the names hidden it must not look like Refresh.
        QIcon icon = i == 0 ? ToolbarPicture("Synchronize.png", style()) : style()->standardIcon(actions[i].icon);
        m_actions[i] = new QAction(icon, tr(actions[i].text), this);
        m_actions[i]->setObjectName(QString("action") + QString(actions[i].text).remove(' '));
        connect(m_actions[i], &QAction::triggered, this, actions[i].slot);
        m_toolbar->addAction(m_actions[i]);
        if (actions[i].separatorAfter)
            m_toolbar->addSeparator();
    }
}

void SynchronizeFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitToolBar();
}

void SynchronizeFrame::FitToolBar()
{
    if (m_toolbar->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
        m_namedToolBarWidth = m_toolbar->sizeHint().width();
    Qt::ToolButtonStyle fitting =
        m_namedToolBarWidth <= width() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    if (fitting != m_toolbar->toolButtonStyle())
        m_toolbar->setToolButtonStyle(fitting);
}

SynchronizeFrame::~SynchronizeFrame()
{
    // The view goes first: it still reports to this window while it cancels.
    delete m_view;
    m_view = nullptr;
    if (m_compare) {
        m_compare->Detach();
        // The window may still lay its rows out as it hides.
        m_view->ForgetRows();
        m_compare.Reset();
    }
}

bool SynchronizeFrame::Initialize(SynchronizeConfig* session, const QString& title, bool quick)
{
    m_quick = quick;
    VString version;
    if (GetApp() && GetApp()->GetVersionString(version)) {
        VReportMessageParams line(0x613D0041);
        line.AddArgument(GetApp()->GetProgramName().GetString());
        line.AddArgument(version.GetString());
        line.AddArgument(kReleaseLabel);
        LogLine(line.GetOneLineTextTrimmed());
    }
    VReportMessageParams established(0x61050038);
    established.AddArgument(FormatOperationId(m_operationId).GetString());
    LogLine(established.GetOneLineTextTrimmed());
    if (!session)
        return false;
    m_view->SetSession(session);
    m_compare = VUnknownPointer<CompareOperation>(
        CompareOperation::Create(session->profile, kCompareWatchFolders, m_view));
    if (!m_compare)
        return false;
    m_filter.Reset();
    if (!session->profile.filter.IsEmpty()) {
        VProfileStore store(nullptr);
        if (store.GetRootKey())
            m_filter = VUnknownPointer<FilterConfig>(LoadFilterConfig(*store.GetRootKey(),
                                                                      session->profile.filter.GetString()));
    }
    m_overrides = VUnknownPointer<FileOperationOverrides>(new FileOperationOverrides);
    setWindowTitle(QString(title).replace("&", "&&"));
    m_compare->Start();
    return true;
}

void SynchronizeFrame::LogLine(const char* text)
{
    LogTextItem item;
    item.Set(text, uint32_t(strlen(text)), kWindowLogSource, 1);
    WriteLog(1, &item, 1);
}

void SynchronizeFrame::WriteLog(uint32_t traceLevel, const LogTextItem* items, unsigned int count)
{
    if (m_log && DefersPaints()) {
        for (unsigned int i = 0; i < count; ++i)
            m_pendingLog.push_back(PendingLine{traceLevel, std::string(items[i].text ? items[i].text : "", items[i].length),
                                               items[i].kind, items[i].level});
        if (!m_flushTimer->isActive())
            m_flushTimer->start();
    } else if (m_log) {
        FlushDeferred();
        m_log->AddLines(traceLevel, items, count);
    }
    m_host->WriteOperationLog(traceLevel, items, count, m_operationId);
}

void SynchronizeFrame::SetStatusText(const char* text)
{
    // The text is the bar's at once; only its paint waits.
    if (DefersPaints()) {
        m_status->setUpdatesEnabled(false);
        if (!m_flushTimer->isActive())
            m_flushTimer->start();
    }
    m_status->showMessage(QString::fromUtf8(text ? text : ""));
}

bool SynchronizeFrame::DefersPaints() const
{
    return m_view && m_view->IsBusy();
}

void SynchronizeFrame::FlushDeferred()
{
    m_flushTimer->stop();
    std::vector<PendingLine> lines;
    lines.swap(m_pendingLog);
    // One call per run of lines of the same trace level.
    std::vector<LogTextItem> items;
    for (size_t at = 0; at < lines.size() && m_log;) {
        items.clear();
        size_t end = at;
        for (; end < lines.size() && lines[end].traceLevel == lines[at].traceLevel; ++end) {
            items.emplace_back();
            items.back().Set(lines[end].text.data(), uint32_t(lines[end].text.size()), lines[end].kind,
                             lines[end].level);
        }
        m_log->AddLines(lines[at].traceLevel, items.data(), unsigned(items.size()));
        at = end;
    }
    if (!m_status->updatesEnabled())
        m_status->setUpdatesEnabled(true);
}

void SynchronizeFrame::Alert()
{
    QApplication::alert(this, 0);
}

FileOperationQueue* SynchronizeFrame::GetQueue()
{
    return GetApp() ? GetApp()->GetFileOperationQueue() : nullptr;
}

void SynchronizeFrame::SaveSession(SynchronizeConfig* session)
{
    if (session)
        StoreSynchronizeSession(*session, m_quick);
}

// Idle update.

void SynchronizeFrame::OnFrameworkStateChanged()
{
    if (m_idleScheduled)
        return;
    m_idleScheduled = true;
    QTimer::singleShot(0, this, &SynchronizeFrame::OnIdleProcessing);
}

void SynchronizeFrame::OnIdleProcessing()
{
    m_idleScheduled = false;
    ++m_idlePasses;
    if (!m_view)
        return;
    if (!m_view->IsBusy())
        FlushDeferred();
    m_actions[0]->setEnabled(m_view->CanSynchronize(kSyncMaskAll));
    m_actions[1]->setEnabled(m_view->CanUploadSelection());
    m_actions[2]->setEnabled(m_view->CanDownloadSelection());
    m_actions[3]->setEnabled(!m_view->IsBusy());
    m_actions[4]->setEnabled(m_view->IsBusy());
    m_actions[5]->setEnabled(m_view->CanShowProperties());
}

// Layout.

int SynchronizeFrame::GetPaneSize(int index) const
{
    if (!m_splitter)
        return -1;
    QList<int> sizes = m_splitter->sizes();
    return index >= 0 && index < sizes.size() ? sizes[index] : -1;
}

void SynchronizeFrame::SetPaneSizes(int first, int second)
{
    if (m_splitter)
        m_splitter->setSizes({first, second < 0 ? 0 : second});
}

void SynchronizeFrame::ShowLogPane(int height)
{
    if (m_splitter)
        return;
    m_layout->removeWidget(m_view);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName("SynchronizeSplitter");
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_log = new DebugView(nullptr, m_splitter);
    m_log->setObjectName("SynchronizeLogPane");
    if (GlobalConfig* global = Global())
        m_log->SetMaxLines(uint32_t(std::max(1, global->GetNumber("Log Buffer Size"))));
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_log);
    m_layout->insertWidget(2, m_splitter, 1);
    // Shown now, so that the sizes given next are not spread again later.
    if (isVisible())
        m_splitter->show();
    if (height >= 0) {
        m_layout->activate();
        int total = std::max(0, m_splitter->height());
        SetPaneSizes(std::max(0, total - height), height);
    }
}

void SynchronizeFrame::HideLogPane()
{
    if (!m_splitter)
        return;
    // Lines the pane had not taken yet go with it.
    m_pendingLog.clear();
    m_layout->removeWidget(m_splitter);
    m_view->setParent(this);
    m_layout->insertWidget(2, m_view, 1);
    m_view->show();
    delete m_splitter;
    m_splitter = nullptr;
    m_log = nullptr;
}

void SynchronizeFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_view->InitialUpdate();
    ShowLogPane(-1);
    RestoreLayout();
    m_view->setFocus();
}

void SynchronizeFrame::RestoreLayout()
{
    GlobalConfig* global = Global();
    VWindowPlacement placement;
    // A window inside the document area is placed by its frame.
    if (global && isWindow() && !m_host->IsTabbedView() && global->GetPlacement(kPlacementName, placement) &&
        placement.right > placement.left && placement.bottom > placement.top)
        setGeometry(placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top);
    // The client height as laid out now, not as the widgets were built.
    m_layout->activate();
    int total = m_splitter ? m_splitter->height() : m_view->height();
    int listHeight = FrameState().GetThirdValue();
    if (listHeight == 0) {
        HideLogPane();
        m_logShown = false;
        return;
    }
    if (listHeight < 0)
        SetPaneSizes(total * 3 / 4, total - total * 3 / 4);
    else
        SetPaneSizes(listHeight, total - listHeight);
    m_logShown = true;
}

void SynchronizeFrame::OnViewLog()
{
    if (m_logShown) {
        HideLogPane();
        m_logShown = false;
        return;
    }
    int total = m_view->height();
    int listHeight = FrameState().GetThirdValue();
    int logHeight = listHeight < 0 ? total - total * 3 / 4 : total - listHeight;
    ShowLogPane(std::max(0, logHeight));
    m_logShown = true;
}

void SynchronizeFrame::SaveLayout()
{
    if (m_compare) {
        m_compare->Detach();
        // The window may still lay its rows out as it hides.
        m_view->ForgetRows();
        m_compare.Reset();
    }
    GlobalConfig* global = Global();
    if (!global)
        return;
    if (isWindow() && !m_host->IsTabbedView()) {
        VWindowPlacement placement;
        if (!global->GetPlacement(kPlacementName, placement))
            placement = VWindowPlacement{};
        QRect frame = geometry();
        placement.showCommand = isMaximized() ? 3 : (isMinimized() ? 6 : 1);
        placement.left = frame.left();
        placement.top = frame.top();
        placement.right = frame.left() + frame.width();
        placement.bottom = frame.top() + frame.height();
        global->SetPlacement(kPlacementName, placement);
    }
    VProfileExplorerFrameState state = FrameState();
    state.SetThirdValue(m_logShown && m_splitter ? GetPaneSize(0) : -1);
    state.SetFirstValue(m_status->isVisible());
    global->SetText(kFrameStateName, state.GetText().GetString());
}

void SynchronizeFrame::closeEvent(QCloseEvent* event)
{
    SaveLayout();
    QWidget::closeEvent(event);
}
