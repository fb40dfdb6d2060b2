/*
 * Draws each button colour as a shaded 16 by 16 sphere and supplies the list a colour combo shows.
 * The colour index ties everything together: it selects the RGB value, the name's message code and
 * the number kept in each list item.
 */
#include "halyard/mainframe/button_colour_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>

#include "config/keys/button_map.h"
#include "foundation/reports/report_message.h"

namespace Halyard {

namespace {

// The position is the colour index, so this table and kNames must keep the same order. qRgb makes
// every entry opaque, which keeps the 0 returned by ButtonColourRgb for a bad index distinct from
// them.
const QRgb kColours[kButtonColourCount] = {
    qRgb(0x20, 0x20, 0x20), qRgb(0x20, 0xA0, 0x30), qRgb(0x20, 0x50, 0xD0), qRgb(0x20, 0xC0, 0xC8),
    qRgb(0xC8, 0x20, 0xC0), qRgb(0xF0, 0x90, 0x10), qRgb(0x80, 0x30, 0xB0), qRgb(0xD8, 0x20, 0x20),
    qRgb(0xF4, 0xF4, 0xF4), qRgb(0xF0, 0xD8, 0x10), qRgb(0x90, 0x90, 0x90)};

// Message codes of the names, by colour index.
const uint32_t kNames[kButtonColourCount] = {0x610000BC, 0x610000BD, 0x610000BE, 0x610000BF,
                                             0x610000C0, 0x610000C1, 0x610000C2, 0x610000C3,
                                             0x610000C4, 0x610000C5, 0x610000C6};

}  // namespace

QRgb ButtonColourRgb(int colour)
{
    return colour >= 0 && colour < kButtonColourCount ? kColours[colour] : 0;
}

QIcon ButtonColourIcon(int colour)
{
    if (colour < 0 || colour >= kButtonColourCount)
        return QIcon();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor base(kColours[colour]);
    // A highlight up and left of the centre; the centre keeps the colour.
    QRadialGradient shade(QPointF(8, 8), 7.5, QPointF(5, 5));
    shade.setColorAt(0.0, base.lighter(170));
    shade.setColorAt(0.4, base);
    shade.setColorAt(1.0, base.darker(160));
    painter.setBrush(shade);
    painter.setPen(QPen(base.darker(200), 0.8));
    // The outline runs half a pixel inside the pixmap: with a pen 0.8 wide its outer edge lies at
    // 0.5 - 0.4 = 0.1, so nothing is cut off.
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    // Ends painting before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}

std::vector<ButtonColourItem> ButtonColourItems()
{
    std::vector<ButtonColourItem> items;
    for (int colour = 0; colour < kButtonColourCount; ++colour)
        items.push_back({colour, QString::fromUtf8(MakeReportMessage(kNames[colour]).GetTextNoNewline())});
    // After sorting, a row's position is no longer its colour index, so read the item's colour
    // field. QString's < compares code units, not by locale.
    std::sort(items.begin(), items.end(),
              [](const ButtonColourItem& a, const ButtonColourItem& b) { return a.name < b.name; });
    return items;
}

}  // namespace Halyard
