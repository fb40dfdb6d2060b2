/*
 * Settles, before a window shortcut fires, whether the key press belongs to the active terminal
 * session instead. The filter sits on the main window and reacts to Qt's ShortcutOverride events:
 * it builds a key-map code, asks the session for the mapped function and lets a side-effect-free
 * rule decide. Accepting the event makes Qt deliver an ordinary key press to the focus widget, and
 * the shortcut stays silent.
 */
#include "halyard/mainframe/accelerator_filter.h"

#include <QApplication>
#include <QKeyEvent>

#include "config/keys/keymap_functions.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/session/term_session.h"
#include "widgets/keys/key_info.h"
#include "widgets/mdi/client_area.h"

namespace Halyard {

// The flags are ORed above the virtual key, so Ctrl+Shift+C gives 0x43 | 0x04000000 | 0x08000000 =
// 0x0C000043.
uint32_t KeymapLookupCode(const QKeyEvent* event)
{
    VKeyInfoQt key(event);
    // The event's own modifiers: the override comes before the application has seen the press.
    Qt::KeyboardModifiers modifiers = event->modifiers();
    uint32_t code = key.GetVirtualKey();
    if (key.IsExtendedKey())
        code |= 1u << 25;
    if (modifiers & Qt::ControlModifier)
        code |= 1u << 26;
    if (modifiers & Qt::ShiftModifier)
        code |= 1u << 27;
    if (modifiers & Qt::AltModifier)
        code |= 1u << 28;
    if (modifiers & Qt::MetaModifier)
        code |= 1u << 30;
    return code;
}

bool TerminalTakesShortcutKey(int32_t function, bool cuaCopyPaste, uint32_t modifierMask, uint32_t virtualKey,
                              bool sessionTakesAllKeys)
{
    bool cuaKey = virtualKey == 'A' || virtualKey == 'C' || virtualKey == 'F' || virtualKey == 'V';
    // The mask must equal 1, so only plain Ctrl counts: Ctrl+C mapped to send goes to the window,
    // while Ctrl+Shift+C (mask 3) stays with the terminal.
    if (function == kKeyFunctionSend && cuaCopyPaste && modifierMask == 1 && cuaKey)
        return false;
    if (function == kKeyFunctionNone && !sessionTakesAllKeys)
        return false;
    return true;
}

AcceleratorEventFilter::AcceleratorEventFilter(MainFrameWindow* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool AcceleratorEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    TermSession* session = m_window->GetActiveSession();
    QWidget* focus = QApplication::focusWidget();
    VMdiClientArea* area = m_window->GetCentralArea();
    // Keys typed outside the central area, or with no session or focus, keep their window
    // shortcuts.
    if (!session || !focus || !area || !area->isAncestorOf(focus))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    uint32_t code = KeymapLookupCode(key);
    Qt::KeyboardModifiers modifiers = key->modifiers();
    uint32_t mask = (modifiers & Qt::ControlModifier ? 1 : 0) | (modifiers & Qt::ShiftModifier ? 2 : 0) |
                    (modifiers & Qt::AltModifier ? 4 : 0) | (modifiers & Qt::MetaModifier ? 16 : 0);
    TerminalConfig& terminal = session->Terminal();
    // An unconnected session claims only the keys its key map names.
    bool takesAll = session->IsConnected() && terminal.m_emacsMode.GetValue();
    if (!TerminalTakesShortcutKey(session->GetKeyFunction(code), terminal.m_cuaCopyPaste.GetValue(), mask,
                                  VKeyInfoQt(key).GetVirtualKey(), takesAll))
        return false;
    event->accept();
    return true;
}

}  // namespace Halyard
