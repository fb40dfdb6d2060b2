// Whether an icon at a size has a pixel one can see: an action whose icon
// is empty shows a blank button.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace twtest {

inline bool IconShows(const QIcon& icon, const QSize& size)
{
    QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                return true;
    return false;
}

}  // namespace twtest
