// Where a terminal main window goes: the centred first placement, the
// keep-on-screen move and edge-relative command-line positions.
#pragma once

#include <QList>
#include <QRect>

#include "config/profile_values.h"

namespace Halyard {

// A placement record with every field 0: no stored placement.
VWindowPlacement EmptyPlacement();

// The window of a configuration with no stored placement: 578 x 428 centred
// in the primary screen's available size (the area's offset not added).
QRect FirstPlacement(const QSize& available);

// Where a frame of `frame` moved to its top-left ends up: below its screen's
// top, and whole on a screen, shrunk to that screen when larger. `screens`
// are the available areas, the first the primary one.
QRect KeepOnScreen(const QRect& frame, const QList<QRect>& screens);

// A "/POS" value: from the left (top) edge, or, written with a leading
// minus, that many pixels from the right (bottom) edge for a frame of
// `extent` on a screen of `screenExtent`.
int EdgePosition(int offset, bool fromEdge, int extent, int screenExtent);

}  // namespace Halyard
