/*
 * Wraps the Qt colour and font dialogs and converts between QColor and packed colour values. The
 * blank-width probe is one process-wide pointer, read without a lock on each round of the font
 * loop.
 */
#include "options/dialogs/choosers.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"

namespace {

const uint32_t kMessageFontNotLoaded = 0xE1380029u;
const uint32_t kWhite = 0x00FFFFFFu;

// Red sits in the low byte: 0x00FF8000 gives red 0, green 128, blue 255, and FromColor packs these
// back into the same value.
QColor ToColor(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

uint32_t FromColor(const QColor& color)
{
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

int ToolkitBlankWidth(const QFont& font) { return QFontMetrics(font).horizontalAdvance(QLatin1Char(' ')); }

BlankWidthProbe g_blankWidth = ToolkitBlankWidth;

}  // namespace

bool ChooseColor(uint32_t initial, uint32_t& chosen, uint32_t customColors[kCustomColorCount], QWidget* parent)
{
    int count = std::min(QColorDialog::customCount(), kCustomColorCount);
    for (int i = 0; i < count; ++i)
        QColorDialog::setCustomColor(i, ToColor(customColors[i]));
    QColor color = QColorDialog::getColor(ToColor(initial), parent, QString(), QColorDialog::DontUseNativeDialog);
    if (!color.isValid()) {
        chosen = initial;
        return false;
    }
    int next = 0;
    // Only opaque white counts as an unused slot. With white in slot 0 and red in slot 1, red
    // moves to slot 0 and the white fill below starts at slot 1.
    for (int i = 0; i < count; ++i) {
        QColor custom = QColorDialog::customColor(i);
        if (custom.rgba() != 0xFFFFFFFFu)
            customColors[next++] = FromColor(custom);
    }
    while (next < count)
        customColors[next++] = kWhite;
    chosen = FromColor(color);
    return true;
}

bool ChooseFont(QFont& font, QWidget* parent)
{
    for (;;) {
        bool ok = false;
        QFont picked = QFontDialog::getFont(&ok, font, parent, QString(), QFontDialog::DontUseNativeDialog);
        if (!ok)
            return false;
        // Assigned before the width check, so after a rejected font the dialog reopens on that
        // font.
        font = picked;
        if (g_blankWidth(font) != 0)
            return true;
        VReportMessageParams message(kMessageFontNotLoaded);
        message.AddArgument(QFontInfo(font).family().toUtf8().constData());
        VReportMessageBox(parent, message, kBoxOk, nullptr);
    }
}

BlankWidthProbe SetBlankWidthProbe(BlankWidthProbe probe)
{
    BlankWidthProbe old = g_blankWidth;
    // The pointer is never left null, so ChooseFont calls it unchecked and the returned probe can
    // be passed back later to restore it.
    g_blankWidth = probe != nullptr ? probe : ToolkitBlankWidth;
    return old;
}
