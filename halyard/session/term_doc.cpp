#include "halyard/session/term_doc.h"

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "foundation/files/paths.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session_qt.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"

namespace Halyard {

namespace {

// The log writer's question for a name: a save dialog in the nearest
// existing folder above the current name.
bool AskLogFileName(const VString& title, const VString& current, VString* chosen)
{
    VString name = current.IsEmpty() ? VString("session.log") : current;
    VFileDialog dialog(false, nullptr, title.GetString(), nullptr, nullptr, name.GetString(), 0,
                       GetLogFileFilters().GetString(), nullptr);
    dialog.setObjectName("LogFileDialog");
    VString folder = GetExistingFolder(GetParentFolder(name));
    if (!folder.IsEmpty())
        dialog.SetInitialDirectory(folder.GetString());
    if (dialog.DoModal() != 1)
        return false;
    *chosen = dialog.GetPathName();
    return true;
}

}  // namespace

void InstallToolkitServices()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    InstallSessionServices();
    SessionLog::SetFileNamePrompt(AskLogFileName);
}

TermDoc::TermDoc(ITermTabView* view, SessionConfig* config, int rows, int columns) : QObject(nullptr), view_(view)
{
    InstallToolkitServices();
    session_ = new TermSessionQt(this, config, rows, columns);
    connect(this, &TermDoc::RequestTabClose, this, &TermDoc::OnRequestTabClose, Qt::QueuedConnection);
}

TermDoc::~TermDoc()
{
    session_->DetachDocument();
}

ITermMainFrame* TermDoc::GetMainFrame()
{
    return view_ ? view_->GetMainFrame() : nullptr;
}

TermStream* TermDoc::GetConnection()
{
    return session_->IsConnected() ? session_->GetStream().Get() : nullptr;
}

SSH2::IPublicKeyAssistantHandler* TermDoc::GetPublicKeyAssistant()
{
    TermStream* stream = GetConnection();
    return stream ? stream->GetPublicKeyAssistant() : nullptr;
}

// --- ITermDoc ---

void TermDoc::CloseTab()
{
    if (view_)
        view_->CloseDocument();
}

void TermDoc::UpdateStatusBar()
{
    if (ITermMainFrame* frame = GetMainFrame())
        frame->RefreshStatusBar();
}

void TermDoc::RequestClose()
{
    emit RequestTabClose();
    if (ITabManager* tabs = GetTabManager())
        tabs->Refresh();
}

bool TermDoc::GetViewState()
{
    ITermMainFrame* frame = GetMainFrame();
    return frame && frame->GetViewStateFlag();
}

bool TermDoc::IsActive()
{
    ITermMainFrame* frame = GetMainFrame();
    return frame && frame->GetActiveSession() == session_;
}

uint32_t TermDoc::GetWindowNumber()
{
    ITermMainFrame* frame = GetMainFrame();
    return frame ? frame->GetWindowNumber() : 0;
}

bool TermDoc::IsMainWindowClosing()
{
    ITermMainFrame* frame = GetMainFrame();
    return frame && frame->IsClosing();
}

void TermDoc::UpdateTitle()
{
    if (ITermMainFrame* frame = GetMainFrame())
        frame->UpdateTitle(session_);
}

void TermDoc::OnConfigChanged(SessionConfig* config)
{
    if (ITermMainFrame* frame = GetMainFrame())
        frame->ApplyConfigToTab(session_, config);
}

void TermDoc::SetTabText(const VString& text)
{
    if (ITermMainFrame* frame = GetMainFrame())
        frame->SetTabText(session_, text);
}

void TermDoc::ShowHostMessage(const VString& text)
{
    if (ITermMainFrame* frame = GetMainFrame())
        frame->ShowHostMessage(session_, text);
}

void TermDoc::UpdateActions()
{
    if (ITermMainFrame* frame = GetMainFrame())
        frame->UpdateActions(session_, GetConnection() != nullptr);
    if (view_)
        view_->Repaint();
}

ITabManager* TermDoc::GetTabManager()
{
    ITermMainFrame* frame = GetMainFrame();
    return frame ? frame->GetTabManager() : nullptr;
}

// --- the tab ---

void TermDoc::OnTabClosing()
{
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(session_);
    if (session_->IsConnected() && !skipDisconnect_) {
        if (view_)
            view_->StopIdleTimer();
        session_->Disconnect();
    } else if (!skipDisconnect_ && session_->IsCountdownRunning()) {
        session_->CancelReconnect(true);
    }
    SaveSessionState();
    DetachFromMainFrame();
}

void TermDoc::OnRequestTabClose()
{
    GlobalConfig* global = GetGlobalConfig();
    ITermMainFrame* frame = GetMainFrame();
    if (global && global->GetFlag("Exit When Last Session Is Disconnected") && frame &&
        frame->IsLastSession(session_)) {
        frame->Close();
        return;
    }
    if (session_->Terminal().m_closeOnDisconnect.GetValue())
        OnTabClose();
}

void TermDoc::OnTabClose()
{
    CloseTab();
}

bool TermDoc::CanCloseTab()
{
    if (closeRequested_)
        return true;
    ITermMainFrame* frame = GetMainFrame();
    if (!session_->CanClose() || !frame)
        return false;
    return frame->ConfirmTabClose(session_);
}

void TermDoc::ApplyConfigChanges(SessionConfig* config, bool force)
{
    // Only what changed: the full set-up a fresh session gets would end
    // the running connection.
    bool relayout = session_->ApplyConfigChanges(config);
    session_->ApplyKeywordSet();
    ITermMainFrame* frame = GetMainFrame();
    if (frame && frame->ApplyConfigChanges(session_, config, force))
        relayout = true;
    if (relayout)
        Relayout();
}

bool TermDoc::Connect(VReportMessageParams& report)
{
    session_->AttachParentWindow();
    session_->GetScreen()->ResetScreen();
    if (session_->GetStream())
        return true;
    return session_->Connect(report);
}

void TermDoc::SetColumns(int columns)
{
    if (session_->GetColumns() == columns)
        return;
    if (view_) {
        view_->SelectFont(columns == 132);
        ITermMainFrame* frame = GetMainFrame();
        if (frame && frame->FontMustBeApplied())
            view_->ApplyFont();
    }
    ResizeTo(columns, session_->GetRows());
}

void TermDoc::ResizeTo(int columns, int rows)
{
    if (ITabManager* tabs = GetTabManager())
        tabs->ResizeTab(session_, rows, columns);
    Relayout();
}

void TermDoc::Relayout()
{
    if (ITermMainFrame* frame = GetMainFrame())
        frame->Relayout();
    if (view_)
        view_->Repaint();
}

void TermDoc::SaveSessionState()
{
    GlobalConfig* global = GetGlobalConfig();
    SessionConfig* config = session_->GetConfigPtr();
    if (!global || !config || !global->GetFlag("Auto Save Options"))
        return;
    SaveSessionConfig(*config);
}

void TermDoc::DetachFromMainFrame()
{
    if (ITermMainFrame* frame = GetMainFrame())
        frame->DetachSession(session_);
}

void TermDoc::OnEditClearScreen()
{
    session_->ClearScreen();
}

void TermDoc::OnEditClearScrollback()
{
    if (view_)
        view_->ClearScrollback();
}

void TermDoc::OnEditClearScreenAndScrollback()
{
    OnEditClearScreen();
    OnEditClearScrollback();
}

TermSession* TermDoc::GetTermSession() { return session_; }

}  // namespace Halyard
