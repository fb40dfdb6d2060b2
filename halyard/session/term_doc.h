// A terminal tab's document: made by the tab's view, it makes the tab's
// session and holds it for its whole life. It forwards what the session asks
// of the tab to the view, the main window and its tab manager, and closes
// the tab when the session asks for it, from the event loop.
//
//   TermDoc* doc = new TermDoc(view, config, rows, columns);   // the view owns it
//   doc->Connect(report);
#pragma once

#include <QObject>

#include <cstdint>

#include "foundation/base/unknown.h"
#include "halyard/session/term_session_hooks.h"

namespace SSH2 {
class IPublicKeyAssistantHandler;
}

class QWidget;
class SessionConfig;

namespace Halyard {

class TermSession;
class TermSessionQt;
class TermStream;

// The session services the documents' sessions use (the session log, its
// file question, pastes), installed once; the first document does it, and
// so does a main window, whose commands need them before its first tab.
void InstallToolkitServices();

// The main window as a tab's document and session see it.
class ITermMainFrame {
public:
    virtual ~ITermMainFrame() = default;
    virtual bool IsActive() = 0;
    virtual void Activate(int how) = 0;
    virtual bool IsTabbed() = 0;
    virtual void Update() = 0;
    virtual bool IsClosing() = 0;
    virtual void Close() = 0;
    virtual void UpdateTitle(TermSession* session) = 0;
    virtual void RefreshStatusBar() = 0;
    // Its timer runs the sessions' receive passes.
    virtual void StartFrameTimer() = 0;
    virtual void RefreshMenus() = 0;
    // Clone, SFTP tab, public-key assistant, connect state, transfer, lock.
    virtual void UpdateActions(TermSession* session, bool hasConnection) = 0;
    virtual void ToggleMode() {}
    virtual void SetTabText(TermSession* session, const VString& text) = 0;
    virtual bool IsCommandWindowVisible() = 0;
    virtual void ToggleCommandWindow() = 0;
    // Before a modal dialog of a session.
    virtual void PrepareModal() {}
    virtual TermSession* GetActiveSession() = 0;
    // Removes the session from the window's lists, and its own state of it.
    virtual void DetachSession(TermSession* session) = 0;
    // True when the tab is to be laid out again.
    virtual bool ApplyConfigChanges(TermSession*, SessionConfig*, bool /*force*/) { return false; }
    virtual void Relayout() {}
    virtual ITabManager* GetTabManager() = 0;
    // What the tab manager answers for a tab.
    virtual bool IsLastSession(TermSession* session) = 0;
    virtual bool ConfirmTabClose(TermSession* session) = 0;
    virtual bool FontMustBeApplied() { return false; }
    virtual bool GetViewStateFlag() { return false; }
    virtual void ApplyConfigToTab(TermSession*, SessionConfig*) {}
    // The host message of a session's tab (a Wyse host asks for it).
    virtual void ShowHostMessage(TermSession*, const VString&) {}
    // The window's own number among the process's windows; 0 for none.
    virtual uint32_t GetWindowNumber() { return 0; }
};

// The tab's view, with what the document needs beyond the session's use.
class ITermTabView : public ITermView {
public:
    virtual ITermMainFrame* GetMainFrame() = 0;
    virtual QWidget* GetWidget() = 0;
    QWidget* GetDialogParent() override { return GetWidget(); }
    virtual void CloseDocument() = 0;
    virtual void ClearScrollback() = 0;
    // The narrow font for 132 columns, the normal one for 80.
    virtual void SelectFont(bool narrow) = 0;
    virtual void ApplyFont() {}
};

// What the tab manager keeps with a tab, and whether closing skips the
// disconnect.
class TermDocBase : public ITermDoc {
public:
    uint32_t GetTabValue() const { return tabValue_; }
    void SetTabValue(uint32_t value) { tabValue_ = value; }
    void SetSkipDisconnect(bool skip) { skipDisconnect_ = skip; }
    bool IsReadOnly() { return false; }

protected:
    uint32_t tabValue_ = 0;
    bool skipDisconnect_ = false;
};

class TermDoc : public QObject, public TermDocBase {
    Q_OBJECT

public:
    TermDoc(ITermTabView* view, SessionConfig* config, int rows, int columns);
    ~TermDoc() override;

    TermSessionQt* GetSession() { return session_; }
    TermSession* GetTermSession() override;
    ITermTabView* GetTabView() { return view_; }
    ITermMainFrame* GetMainFrame();
    // The stream of a connected session, or null.
    TermStream* GetConnection();
    // The connected session's public-key assistant, with a reference; null
    // without a connection that has one.
    SSH2::IPublicKeyAssistantHandler* GetPublicKeyAssistant();

    // --- ITermDoc ---
    void CloseTab() override;
    void UpdateStatusBar() override;
    void RequestClose() override;
    ITermView* GetView() override { return view_; }
    bool GetViewState() override;
    bool IsActive() override;
    bool IsMainWindowClosing() override;
    uint32_t GetWindowNumber() override;
    void UpdateTitle() override;
    void OnConfigChanged(SessionConfig* config) override;
    void SetTabText(const VString& text) override;
    void UpdateActions() override;
    ITabManager* GetTabManager() override;
    void ShowHostMessage(const VString& text) override;

    // --- the tab ---
    // The user closes the tab.
    void OnTabClosing();
    bool CanCloseTab();
    void ApplyConfigChanges(SessionConfig* config, bool force);
    bool Connect(VReportMessageParams& report);
    // The host's 80/132-column requests.
    void SetColumns80() { SetColumns(80); }
    void SetColumns132() { SetColumns(132); }
    void ResizeTo(int columns, int rows);
    void Relayout();
    // With "Auto Save Options", the session's configuration goes to the database.
    void SaveSessionState();
    void DetachFromMainFrame();

signals:
    void RequestTabClose();

public slots:
    void OnRequestTabClose();
    void OnTabClose();
    void OnEditClearScreen();
    void OnEditClearScrollback();
    void OnEditClearScreenAndScrollback();

private:
    void SetColumns(int columns);

    ITermTabView* view_;        // owns the document
    VUnknownPointer<TermSessionQt> session_;
    bool closeRequested_ = false;
};

}  // namespace Halyard
