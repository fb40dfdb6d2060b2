// Screenshots of the dialogs on a real X server: a test starts Xvfb and runs
// its own program again with the disabled test that shows the windows and
// saves what grab() gives under <build>/screenshots/.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/peer.h"
#include "support/process.h"
#include "support/xvfb_server.h"

namespace twtest {

inline std::string ScreenshotPath(const std::string& name)
{
    std::string folder = std::string(getenv("TW_BINARY_DIR")) + "/screenshots";
    mkdir(folder.c_str(), 0755);
    return folder + "/" + name + ".png";
}

// In the child: the widget as it paints itself.
inline void SaveScreenshot(QWidget* widget, const std::string& name)
{
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(ScreenshotPath(name)), "PNG")) << name;
}

// Until the widget's window is on the screen and what showing or changing
// it posted (layouts, deferred set-ups) has run: a grab then shows what the
// user sees.
inline void UntilShown(QWidget* widget)
{
    QWidget* window = widget->window();
    if (window->isVisible()) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << window->objectName().toStdString();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Shows the window, lets it settle and saves it.
inline void ShowAndSaveScreenshot(QWidget* widget, const std::string& name)
{
    widget->show();
    UntilShown(widget);
    SaveScreenshot(widget, name);
}

// More than one colour: something was painted.
inline bool ShowsSomething(const QImage& shot)
{
    if (shot.isNull())
        return false;
    QRgb first = shot.pixel(0, 0);
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            if (shot.pixel(x, y) != first)
                return true;
    return false;
}

// Runs `filter` (a disabled test) under a fresh Xvfb, then checks the shots.
inline void RunScreenshotsUnderXvfb(const std::string& filter, const std::vector<std::string>& names)
{
    XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    for (const std::string& name : names)
        remove(ScreenshotPath(name).c_str());
    ProcessResult child = RunProcess(
        {"/proc/self/exe", "--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"}, "",
        {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", xvfb.display()}, {"XAUTHORITY", xvfb.authorityFile()}});
    ASSERT_EQ(child.exitCode, 0) << child.output << child.errors;
    // A child whose peer could not start skipped; so does this test.
    if (child.output.find("[  SKIPPED ]") != std::string::npos)
        GTEST_SKIP() << child.output;
    for (const std::string& name : names) {
        QImage shot(QString::fromStdString(ScreenshotPath(name)));
        EXPECT_TRUE(ShowsSomething(shot)) << name;
    }
}

}  // namespace twtest
