// A stand-in for the terminal client's main window, as far as its views
// need one: the left margin, the tab, maximise and suppression states, the
// zoom flags and counts, fitting the window to a view's logical size, the
// title and the blink timer. The main-window subsystem replaces it.
#pragma once

#include <QObject>
#include <QTimer>

#include <vector>

#include "halyard/session/term_doc.h"

namespace Halyard {

class TermView;

class MainFrame : public QObject, public ITermMainFrame, public ITabManager {
    Q_OBJECT

public:
    MainFrame();
    ~MainFrame() override;

    void AddView(TermView* view);
    void RemoveView(TermView* view);

    int GetLeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int pixels) { leftMargin_ = pixels; }
    void SetTabbed(bool tabbed) { tabbed_ = tabbed; }
    bool IsMaximized() const { return maximized_; }
    void SetMaximized(bool maximized) { maximized_ = maximized; }
    // While set, views do not resize the window to their logical size.
    bool IsResizeSuppressed() const { return suppressResize_; }
    void SetResizeSuppressed(bool on) { suppressResize_ = on; }
    bool IsZooming() const { return zooming_; }
    void SetZooming(bool on) { zooming_ = on; }
    int GetZoomCount() const { return zoomCount_; }
    void SetZoomCount(int count) { zoomCount_ = count; }
    // The view asks that the window fit its rows and columns.
    void FitToLogicalSize(TermView* view);
    int GetFitCount() const { return fitCount_; }
    void SetTitle(const VString& title) { title_ = title; }
    VString GetTitle() const { return title_; }
    // The blink timer drives text and cursor blinking of every view.
    void StartBlinkTimer(int milliseconds);
    void StopBlinkTimer() { blink_.stop(); }
    void Blink();

    // --- ITermMainFrame ---
    bool IsActive() override { return true; }
    void Activate(int) override {}
    bool IsTabbed() override { return tabbed_; }
    void Update() override {}
    bool IsClosing() override { return false; }
    void Close() override {}
    void UpdateTitle(TermSession*) override {}
    void RefreshStatusBar() override {}
    void StartFrameTimer() override;
    void RefreshMenus() override {}
    void UpdateActions(TermSession*, bool) override {}
    void SetTabText(TermSession*, const VString&) override {}
    bool IsCommandWindowVisible() override { return false; }
    void ToggleCommandWindow() override {}
    TermSession* GetActiveSession() override;
    void DetachSession(TermSession*) override {}
    ITabManager* GetTabManager() override { return this; }
    bool IsLastSession(TermSession*) override { return views_.size() <= 1; }
    bool ConfirmTabClose(TermSession*) override { return true; }

    // --- ITabManager ---
    bool IsActive(TermSession* session) override { return session == GetActiveSession(); }
    // The shown tab draws its cursor even without the keyboard focus.
    bool IsShown(TermSession* session) override { return session == GetActiveSession(); }
    void Refresh() override {}
    void UpdateTab(TermSession*) override {}
    VString ComputeTitle(SessionConfig*) override { return title_; }
    void ExecuteKeyFunction(TermSession*, int, const VString&, const VString&, bool) override {}
    // The host's 80/132-column switch and the views' logical sizes resize the session.
    void ResizeTab(TermSession* session, int rows, int columns) override;

private:
    std::vector<TermView*> views_;
    QTimer frameTimer_;
    QTimer blink_;
    bool blinkHidden_ = false;
    int leftMargin_ = 0;
    bool tabbed_ = true;
    bool maximized_ = false;
    bool suppressResize_ = false;
    bool zooming_ = false;
    int zoomCount_ = 0;
    int fitCount_ = 0;
    VString title_;
};

}  // namespace Halyard
