/*
 * Small stateless helpers for dialogs: emptying a line edit, swapping colour byte order and
 * fetching list texts from the message table.
 */
#include "widgets/environment/ui_texts.h"

#include <QLineEdit>

#include "foundation/reports/report_message.h"

namespace {
const uint32_t kMessageSelectSession = 0x61330033;
const uint32_t kMessageNewItem = 0x61330034;
const uint32_t kMessageKeyFunctionFirst = 0x61330041;
const int kKeyFunctionTypes = 10;

VString Text(uint32_t code)
{
    return VString(GetMessageText(code).c_str());
}
}  // namespace

void ClearSensitiveLineEdit(QLineEdit* edit)
{
    // Backspace deletes to the left of the cursor, so the cursor must start at the end; text
    // behind it would survive the loop.
    edit->end(false);
    while (edit->cursorPosition() > 0)
        edit->backspace();
}

uint32_t ColorRefToQRgb(uint32_t c)
{
    // Red and blue change places and green stays: 0x00332211 becomes 0xFF112233, with alpha set to
    // opaque.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

uint32_t QRgbToColorRef(uint32_t rgb)
{
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

VString GetSelectSessionItemText()
{
    return Text(kMessageSelectSession);
}

VString GetNewItemText()
{
    return Text(kMessageNewItem);
}

int GetKeyFunctionTypeCount()
{
    return kKeyFunctionTypes;
}

VString GetKeyFunctionTypeName(int index)
{
    if (index < 0 || index >= kKeyFunctionTypes)
        return VString();
    // The names need consecutive message codes: index 0 reads 0x61330041 and index 9 reads
    // 0x6133004A.
    return Text(kMessageKeyFunctionFirst + (uint32_t)index);
}

bool AlignFloatingWindowToOwner()
{
    return false;
}
