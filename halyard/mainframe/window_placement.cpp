/*
 * Works out window rectangles by arithmetic alone, moving no window itself. KeepOnScreen picks a
 * screen through ScreenOf, then moves the frame and shrinks it only as a last step. FirstPlacement
 * and EdgePosition are separate calculations.
 */
#include "halyard/mainframe/window_placement.h"

#include <QRegion>

namespace Halyard {

namespace {

const int kFirstWidth = 578;
const int kFirstHeight = 428;

// The screen holding the point, else the one nearest to it.
QRect ScreenOf(const QPoint& point, const QList<QRect>& screens)
{
    QRect best = screens.front();
    // -1 means no screen has been measured yet, so the first one is taken whatever its distance.
    long long bestDistance = -1;
    for (const QRect& screen : screens) {
        if (screen.contains(point))
            return screen;
        // Clamping gives the screen's closest point: for x = 2000 and a screen from 0 to 1919 it
        // is 1919, 81 pixels away.
        QPoint nearest(qBound(screen.left(), point.x(), screen.right()),
                       qBound(screen.top(), point.y(), screen.bottom()));
        // Squared distances suffice for comparing; long long keeps the squares from overflowing an
        // int.
        long long dx = nearest.x() - point.x(), dy = nearest.y() - point.y();
        long long distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = screen;
        }
    }
    return best;
}

}  // namespace

VWindowPlacement EmptyPlacement()
{
    VWindowPlacement placement;
    placement.length = placement.flags = placement.showCommand = 0;
    placement.minX = placement.minY = placement.maxX = placement.maxY = 0;
    placement.left = placement.top = placement.right = placement.bottom = 0;
    return placement;
}

QRect FirstPlacement(const QSize& available)
{
    // In an area of 1920 x 1040 the corner lands at (671, 306). An area smaller than the window
    // gives a negative corner.
    return QRect((available.width() - kFirstWidth) / 2, (available.height() - kFirstHeight) / 2, kFirstWidth,
                 kFirstHeight);
}

QRect KeepOnScreen(const QRect& frame, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return frame;
    QRect result = frame;
    QRegion all;
    for (const QRect& screen : screens)
        all += screen;
    QRect screen = ScreenOf(result.center(), screens);
    if (result.top() < screen.top())
        result.moveTop(screen.top());
    // The corners are tested against all screens together, so a frame lying across two adjoining
    // screens is left where it is.
    auto inside = [&all](const QRect& r) {
        return all.contains(r.topLeft()) && all.contains(r.topRight()) && all.contains(r.bottomLeft()) &&
               all.contains(r.bottomRight());
    };
    if (inside(result))
        return result;
    screen = ScreenOf(result.center(), screens);
    result.moveCenter(screen.center());
    // A frame larger than the screen sticks out on both sides once centred. Taking the corner of
    // the visible part brings it to the screen's edge: 2400 wide on a screen of 1920, its left
    // goes from about -240 to 0.
    QRect clipped = result.intersected(screen);
    result.moveTopLeft(clipped.topLeft());
    if (screen.contains(result))
        return result;
    // Larger than the screen: it shrinks to fit.
    result.setWidth(qMin(result.width(), screen.right() - result.left() + 1));
    // bottom() is the last row inside the screen, hence the + 1: from top 0 to bottom 1039 there
    // are 1040 rows.
    result.setHeight(qMin(result.height(), screen.bottom() - result.top() + 1));
    return result;
}

int EdgePosition(int offset, bool fromEdge, int extent, int screenExtent)
{
    // An offset of 10 from the right edge, for a frame of 578 on a screen of 1920, gives 1920 -
    // 578 - 10 = 1332.
    return fromEdge ? screenExtent - extent - offset : offset;
}

}  // namespace Halyard
