// A window for the tests that send it real key presses.
#pragma once

#include <QTest>
#include <QWidget>

namespace twtest {

// Shows the widget with the keyboard focus, for key presses sent to its
// window; false when the window is not exposed.
inline bool ShowForKeys(QWidget* widget)
{
    widget->resize(100, 100);
    widget->show();
    widget->activateWindow();
    widget->setFocus();
    return QTest::qWaitForWindowExposed(widget);
}

}  // namespace twtest
