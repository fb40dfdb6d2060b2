// What the main-window tests share: a configuration folder of their own, the
// application half the window needs, a record of the application commands
// it calls, and child windows that answer the routing questions as told.
#pragma once

#include <QApplication>
#include <QMdiSubWindow>
#include <QObject>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/profile_store.h"
#include "config/model/config_folder.h"
#include "engine/base/app_services.h"
#include "portage/core/gui_app_base.h"
#include "portage/mainframe/command_routes.h"
#include "portage/mainframe/main_frame.h"
#include "portage/mainframe/main_frame_commands.h"
#include "widgets/widget_test_support.h"
#include "options/session_manager/connect_view.h"

namespace twtest {

class FrameApp : public GuiAppBase {
public:
    explicit FrameApp(GlobalConfig* global) : m_global(global) {}
    GlobalConfig* GetGlobalConfig() override { return m_global; }

private:
    GlobalConfig* m_global;
};

// The application commands, recorded by name.
class RecordingCommands : public IMainFrameCommands {
public:
    std::vector<std::string> calls;
    bool busy = false;
    bool documentsMayClose = true;
    bool localWindow = false;
    QWidget* window = nullptr;   // where the session manager is made

    void OnFileConnect() override { calls.push_back("connect"); }
    void OnToolsQuickSynchronize() override { calls.push_back("quicksync"); }
    void OnHelpAbout() override { calls.push_back("about"); }
    void ApplyGlobalOptions() override { calls.push_back("apply"); }
    bool LoadNamedSession(const VString& path, SessionConfig*& session, VString&) override
    {
        calls.push_back(std::string("session ") + path.GetString());
        session = nullptr;
        return true;
    }
    bool LoadUrlSession(const VString& location, SessionConfig*& session, VString&) override
    {
        calls.push_back(std::string("url ") + location.GetString());
        session = nullptr;
        return true;
    }
    bool OpenSession(SessionConfig*, const VString&) override
    {
        calls.push_back("open");
        return true;
    }
    bool HasLocalWindow() override { return localWindow; }
    void CreateSessionManager() override
    {
        calls.push_back("session manager");
        if (window)
            ShowConnectView(window, true);
    }
    bool IsTransferRunning() override { return busy; }
    bool CanCloseAllDocuments() override
    {
        calls.push_back("may close?");
        return documentsMayClose;
    }
    void CloseAllDocuments() override { calls.push_back("close documents"); }
    void RememberOpenSessions() override { calls.push_back("remember"); }
    void QuitWhenLastWindowCloses() override { calls.push_back("quit"); }
};

// The window, with its global configuration written to the test's folder.
class TestFrame : public MainFrame {
public:
    using MainFrame::MainFrame;
    int saves = 0;
    using MainFrameBase::GetTabGroups;
    using MainFrameBase::ProcessConnectBar;

protected:
    bool SaveGlobalConfig() override
    {
        ++saves;
        return MainFrame::SaveGlobalConfig();
    }
};

// The handler name of each route's command, as the recorder notes it.
inline const char* HandlerName(RouteCommand command)
{
    static const std::map<RouteCommand, const char*> names = {
        {kRouteMakeDirectory, "OnFileMakeDirectory"}, {kRouteCreateFile, "OnFileCreateFile"},
        {kRouteOpen, "OnFileOpen"}, {kRouteOpenWith, "OnFileOpenWith"}, {kRouteReconnect, "OnFileReconnect"},
        {kRouteDisconnect, "OnFileDisconnect"}, {kRouteClose, "close"}, {kRouteDelete, "OnFileDelete"},
        {kRouteRename, "OnFileRename"}, {kRouteProperties, "OnFileProperties"},
        {kRouteChangeDirectory, "OnFileChangeDirectory"}, {kRouteGoParent, "OnFileCDUp"},
        {kRouteAddBookmark, "OnFileAddBookmark"}, {kRouteManageBookmarks, "OnFileManageBookmarks"},
        {kRouteDownload, "OnFileDownload"}, {kRouteManualDownload, "OnFileDownloadSpecial"},
        {kRouteUpload, "OnFileUpload"}, {kRouteManualUpload, "OnFileUploadSpecial"}, {kRouteResume, "OnFileRestart"},
        {kRouteGoBack, "OnFileGotoBack"}, {kRouteGoForward, "OnFileGotoForward"}, {kRouteGoHome, "OnFileGotoHome"},
        {kRouteGoRoot, "OnFileGotoRoot"}, {kRouteCut, "OnEditCut"}, {kRouteCopy, "OnEditCopy"},
        {kRoutePaste, "OnEditPaste"}, {kRouteCopyUrl, "OnEditCopyURL"}, {kRouteCopyPath, "OnEditCopyPath"},
        {kRouteSetInitialPath, "OnEditSetInitialPath"}, {kRouteSelectAll, "OnEditSelectAll"},
        {kRouteInvertSelection, "OnEditInvertSelection"}, {kRouteFolderTree, "OnViewHierarchy"},
        {kRouteDotFiles, "OnViewAllFiles"}, {kRouteStop, "OnViewStop"}, {kRouteRefresh, "OnViewRefresh"},
        {kRouteSessionOptions, "OnOptionsSessionOptions"}, {kRouteLog, "OnViewLog"},
        {kRouteUsePgp, "OnOptionsUsePgpForAllTransfers"}, {kRouteQuoteCommand, "OnToolsQuoteCommand"},
        {kRouteSubstituteUser, "OnToolsSubstituteUser"}, {kRoutePublicKeyAssistant, "OnToolsRemoteKeys"},
    };
    auto found = names.find(command);
    return found == names.end() ? "?" : found->second;
}

// A target of the stand-in window: it records each handler run on it.
class SlotRecorder : public QObject {
    Q_OBJECT
public:
    explicit SlotRecorder(const char* name, std::vector<std::string>* log) : m_log(log) { setObjectName(name); }

    RouteHandler HandlerFor(RouteCommand command)
    {
        std::string note = objectName().toStdString() + "." + HandlerName(command);
        return RouteHandler{this, [this, note] { m_log->push_back(note); }};
    }

private:
    std::vector<std::string>* m_log;
};

// A child window of a chosen kind: which objects it has, and which
// actions its objects answer yes for (the check marks likewise).
struct WindowKind {
    bool explorer = false;
    bool document = false;
    bool remote = false;
    bool local = false;
    bool logFrame = false;
    std::set<std::string> yes;
    std::set<std::string> checked;
    EditState edit;
};

class RoutedFrame : public ChildFrame, public IRoutedWindow {
    Q_OBJECT
    Q_INTERFACES(IRoutedWindow)
public:
    RoutedFrame(ChildFrameHost* host, const WindowKind& kind, std::vector<std::string>* log, const char* title)
        : ChildFrame(host), m_kind(kind), m_explorer("explorer", log), m_document("document", log),
          m_log("log", log), m_content(new QWidget(this))
    {
        setWidget(m_content);
        setWindowTitle(title);
        if (m_kind.edit.target == nullptr && (m_kind.edit.canCopy || m_kind.edit.canCut || m_kind.edit.canPaste))
            m_kind.edit.target = &m_explorer;
    }
    bool IsLocalWindow() const override { return m_kind.local; }
    void OnInitialUpdate() override {}
    EditState GetEditState() const override { return m_kind.edit; }

    QObject* GetRouteTarget(RouteTargetKind kind) override
    {
        switch (kind) {
        case kTargetExplorer:
            return m_kind.explorer ? &m_explorer : nullptr;
        case kTargetDocument:
            return m_kind.document ? &m_document : nullptr;
        case kTargetRemote:
            return m_kind.document && m_kind.remote ? &m_document : nullptr;
        case kTargetLocal:
            return m_kind.document && m_kind.local ? &m_document : nullptr;
        case kTargetLogFrame:
            return m_kind.logFrame ? &m_log : nullptr;
        default:
            return nullptr;
        }
    }
    bool IsCommandEnabled(const CommandRoute& route, bool* checked) override
    {
        if (checked)
            *checked = m_kind.checked.count(route.action) > 0;
        return m_kind.yes.count(route.action) > 0;
    }
    // Every object of the window has a handler for every route.
    RouteHandler GetRouteHandler(const CommandRoute& route, QObject* target) override
    {
        for (SlotRecorder* recorder : {&m_explorer, &m_document, &m_log})
            if (target == recorder)
                return recorder->HandlerFor(route.command);
        return RouteHandler();
    }
    QString SubstituteUserText(const QString&) override { return "Su&bstitute User (ann)..."; }

private:
    WindowKind m_kind;
    SlotRecorder m_explorer;
    SlotRecorder m_document;
    SlotRecorder m_log;
    QWidget* m_content;
};

// A configuration folder of its own, the application and the window.
struct FrameBed {
    ConfigFolder folder;
    VIniFileStoreFactory* previous;
    std::unique_ptr<GlobalConfig> global;
    VUnknownPointer<FrameApp> app;
    RecordingCommands commands;
    std::vector<std::string> triggered;
    TestFrame* frame = nullptr;

    // `setUp` changes the configuration before the window is made.
    explicit FrameBed(const std::function<void(GlobalConfig&)>& setUp = nullptr, bool broadcasts = false)
    {
        App();
        previous = SetIniFileStoreFactory(&folder.Factory());
        global = std::make_unique<GlobalConfig>(&folder.Root(), kProductFileClient);
        if (setUp)
            setUp(*global);
        app = VUnknownPointer<FrameApp>(new FrameApp(global.get()));
        SetApp(app.Get());
        frame = new TestFrame(app.Get(), &commands, global.get(), broadcasts);
        frame->InitializeLayout();
    }
    ~FrameBed()
    {
        delete frame;
        SetApp(nullptr);
        SetIniFileStoreFactory(previous);
    }
    RoutedFrame* Open(const WindowKind& kind, const char* title)
    {
        auto* window = new RoutedFrame(frame, kind, &triggered, title);
        window->ShowChild();
        window->Activate();
        QApplication::processEvents();
        return window;
    }
};

// Saved under the build folder's "screenshots" for a look after the run.
inline std::string SaveShot(QWidget* widget, const char* name)
{
    std::string folder = std::string(getenv("TW_BINARY_DIR") ? getenv("TW_BINARY_DIR") : ".") + "/screenshots";
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + name + ".png";
    widget->grab().save(QString::fromStdString(path));
    return path;
}

}  // namespace twtest
