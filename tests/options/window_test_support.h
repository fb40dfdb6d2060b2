// Finding a window's controls by object name, and showing it active, for
// the dialog tests that drive a window as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

namespace twtest {

// The child of that name; a failure when there is none.
template <class T>
T* Child(QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Shown and active, so that focus and key presses reach it.
inline void ShowActive(QDialog& dialog)
{
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

}  // namespace twtest
