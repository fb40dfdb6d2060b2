#include "options/session_options/color_swatch.h"

#include <QPainter>
#include <QPixmap>

#include "widgets/environment/ui_texts.h"

QIcon ColorSwatchIcon(uint32_t colorRef, int size, bool framed)
{
    QPixmap pixmap(size, size);
    pixmap.fill(QColor::fromRgb(ColorRefToQRgb(colorRef)));
    if (framed) {
        QPainter painter(&pixmap);
        painter.setPen(QPen(Qt::black, 1));
        // Without antialiasing a rectangle of w-1 covers exactly the first w pixels.
        painter.drawRect(0, 0, size - 2, size - 2);
    }
    QIcon icon;
    icon.addPixmap(pixmap);
    return icon;
}
