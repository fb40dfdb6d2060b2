// What a main window decides when the session manager pane changes its
// layout or hands the focus back, apart from the widgets: where the focus
// last settled, whether the pane was shown before a layout change, and the
// pane's auto-hide form to restore after a hide. The window does the widget
// work through the operations at the end.
#pragma once

#include <cstdint>

#include "options/session_manager/connect_dialog_sink.h"

namespace Halyard {

// Where the keyboard focus last settled in the window.
enum FocusLocation : int32_t {
    kFocusSessionWindow = 0,
    kFocusCommandWindow = 1,
    kFocusSessionManager = 2,
};

class WindowSessionManagerBase : public IConnectDialogSink {
public:
    int32_t GetFocusLocation() const { return m_focusLocation; }
    void SetFocusLocation(int32_t location) { m_focusLocation = location; }

    // Before the pane docks, floats or changes its auto-hide form.
    void OnConnectViewLayoutChanging() override;
    // After it: the window fits itself around its terminal (unless
    // `keepSize`) and untabbed, its sub-windows share the space again.
    void OnConnectViewLayoutChanged(bool keepSize) override;
    bool WasPaneVisibleBeforeLayoutChange() const { return m_paneWasVisible; }
    // The pane took the focus.
    int OnConnectViewPlacement(QWidget* widget) override;
    // The pane slid away: a focus it held goes back to the terminal.
    void RestoreFocus() override;
    // Alt+R: into the connect bar's entry, or back to the terminal.
    void GotoConnectBar() override;
    // The first key the window binds to a menu function code; empty when none.
    QKeySequence GetCommandShortcut(int code) override;

protected:
    // 1 when the pane was last hidden in its auto-hide bar, so it comes back there.
    uint8_t& PaneHideMode() { return m_paneHideMode; }

    virtual bool IsPane(QWidget* widget) = 0;
    virtual bool IsPaneVisible() = 0;
    virtual bool IsPaneAutoHide() = 0;
    virtual bool HasSessions() = 0;
    // The terminal's rows and columns before the change are the ones the
    // window fits itself to after it.
    virtual void HoldTerminalSize() = 0;
    virtual void FitWindowToTerminal() = 0;
    virtual void ArrangeSubWindows() = 0;
    // Activates the window and focuses its active terminal.
    virtual void FocusSessionWindow() = 0;
    // "Show Connect Bar" is on and the entry is shown.
    virtual bool IsConnectBarShown() = 0;
    virtual bool ConnectBarHasFocus() = 0;
    // Activates the window and focuses the entry.
    virtual void FocusConnectBar() = 0;

private:
    int32_t m_focusLocation = kFocusSessionWindow;
    bool m_paneWasVisible = false;
    uint8_t m_paneHideMode = 0;
};

}  // namespace Halyard
