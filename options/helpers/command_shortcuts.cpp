#include "options/helpers/command_shortcuts.h"

#include <vector>

#include "config/keys/accelerator_keys.h"

namespace {

const uint32_t kCodeMask = ~(kKeyModifierMask | 0x80000000u);
const uint32_t kVkReturn = 13;

// The toolkit key of a stored key code; 0 for a code not in the table.
int ToolkitKey(uint32_t code, bool extended)
{
    if (code == '+')
        return Qt::Key_Plus;
    if (code == '-')
        return Qt::Key_Minus;
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return int(code);
    switch (code) {
    case 113: return Qt::Key_F2;
    case 114: return Qt::Key_F3;
    case 115: return Qt::Key_F4;
    case kVkReturn: return extended ? Qt::Key_Enter : Qt::Key_Return;
    case 40: return Qt::Key_Down;
    default: return 0;
    }
}

}  // namespace

bool BuildShortcutForCommand(uint32_t command, QList<QKeySequence>& shortcuts, int context)
{
    shortcuts.clear();
    std::vector<uint32_t> keys;
    if (!GetBuiltinAcceleratorKeys(command, keys, context))
        return false;
    for (uint32_t stored : keys) {
        int modifiers = 0;
        if (stored & kKeyAlt)
            modifiers |= Qt::AltModifier;
        if (stored & kKeyCtrl)
            modifiers |= Qt::ControlModifier;
        if (stored & kKeyMeta)
            modifiers |= Qt::MetaModifier;
        if (stored & kKeyShift)
            modifiers |= Qt::ShiftModifier;
        uint32_t code = stored & kCodeMask;
        int key;
        if ((stored & kKeyShift) && (code == '[' || code == ']')) {
            // The shifted bracket is the brace itself.
            key = code == '[' ? Qt::Key_BraceLeft : Qt::Key_BraceRight;
            modifiers &= ~Qt::ShiftModifier;
        } else {
            key = ToolkitKey(code, (stored & kKeyExtended) != 0);
        }
        // Modifiers alone match no key press.
        if (key != 0)
            shortcuts.append(QKeySequence(key | modifiers));
    }
    return true;
}

QList<QKeySequence> GetShortcutForCommand(uint32_t command, int context)
{
    QList<QKeySequence> shortcuts;
    BuildShortcutForCommand(command, shortcuts, context);
    return shortcuts;
}
