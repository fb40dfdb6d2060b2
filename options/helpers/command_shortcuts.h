// The toolkit key sequences of the built-in command keys.
#pragma once

#include <QKeySequence>
#include <QList>

#include <cstdint>

// One single-key sequence per stored key of the command in the context, in
// table order; a stored key whose code the key table lacks adds none.
// False when the command has no stored key there.
bool BuildShortcutForCommand(uint32_t command, QList<QKeySequence>& shortcuts, int context);
// Empty when the command has no built-in key in the context.
QList<QKeySequence> GetShortcutForCommand(uint32_t command, int context);
