// Who gets a key that is also a window shortcut: the active session's key
// map and its "Emacs Mode" win over the window's shortcuts, except for the
// Ctrl+A, C, F and V of "CUA Copy Paste", which stay the window's.
#pragma once

#include <QObject>

#include <cstdint>

class QKeyEvent;

namespace Halyard {

class MainFrameWindow;

// The key-map lookup code of a key press: the virtual key with bit 25 for an
// extended key, 26 Ctrl, 27 Shift, 28 Alt and 30 Meta.
uint32_t KeymapLookupCode(const QKeyEvent* event);

// True when the terminal takes the key in place of the window's shortcut.
// `function` is the key map's function for the key (0 none, 1 send).
bool TerminalTakesShortcutKey(int32_t function, bool cuaCopyPaste, uint32_t modifierMask, uint32_t virtualKey,
                              bool sessionTakesAllKeys);

class AcceleratorEventFilter : public QObject {
    Q_OBJECT
public:
    explicit AcceleratorEventFilter(MainFrameWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainFrameWindow* m_window;
};

}  // namespace Halyard
