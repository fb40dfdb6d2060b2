// The half second after a terminal view takes the focus, or after a double
// click in it, in which the view reads a press as part of that: the press
// that brought the focus only selects, one after a double click takes lines.
#pragma once

#include <QTest>
#include <QWidget>

#include "tests/foundation/qt_test_loop.h"

namespace twtest {

// The view times it on the clock and shows nothing when it ends, so the time
// itself is waited out.
inline void WaitOutClickGuard()
{
    QTest::qWait(520);
}

// Focuses the view, then waits out the press that would only bring the focus.
inline void FocusForClicks(QWidget* view)
{
    view->setFocus();
    PumpUntil([&] { return view->hasFocus(); });
    WaitOutClickGuard();
}

}  // namespace twtest
