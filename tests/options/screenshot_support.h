// Screenshots of the dialogs on a real X server: a test starts Xvfb and runs
// its own program again with the disabled test that shows the windows and
// saves what grab() gives under <build>/screenshots/.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTabBar>
#include <QTextDocument>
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

// Whether `area` of `shot` holds more than one colour, every pixel looked at.
inline bool DrawnIn(const QImage& shot, const QRect& area)
{
    QRect inside = area & shot.rect();
    if (inside.isEmpty())
        return false;
    QRgb first = shot.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (shot.pixel(x, y) != first)
                return true;
    return false;
}

// More than one colour: something was painted.
inline bool ShowsSomething(const QImage& shot) { return DrawnIn(shot, shot.rect()); }

// In the child, on the picture `shot` of `top`: each control on view that
// shows a text (a label, a button, a box's title, an edit's contents, a tab,
// a row of a list) lies wholly inside the picture and is drawn there. A
// control cut off by the window, or a text left unpainted, fails. Gives the
// texts seen drawn.
inline QStringList ExpectTextsShown(QWidget* top, const QImage& shot, const std::string& name)
{
    QStringList seen;
    auto check = [&](QWidget* widget, const QRect& local, const QString& text) {
        QRect at(widget->mapTo(top, local.topLeft()), local.size());
        bool inside = shot.rect().contains(at), drawn = DrawnIn(shot, at);
        EXPECT_TRUE(inside) << name << ": \"" << text.toStdString() << "\" is cut off";
        EXPECT_TRUE(drawn) << name << ": \"" << text.toStdString() << "\" is not drawn";
        if (inside && drawn)
            seen << text;
    };
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(top) || widget->visibleRegion().isEmpty())
            continue;
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(tabs, tabs->tabRect(i), tabs->tabText(i));
            continue;
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QAbstractItemModel* model = view->model();
            for (int row = 0; model && row < model->rowCount(); ++row) {
                QModelIndex index = model->index(row, 0);
                QRect item = view->visualRect(index);
                if (item.intersects(view->viewport()->rect()) && !index.data().toString().isEmpty())
                    check(view->viewport(), item & view->viewport()->rect(), index.data().toString());
            }
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            text = box->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        if (text.trimmed().isEmpty())
            continue;
        check(widget, widget->rect(), text);
        // A line of text narrower than the control needs for it is cut.
        auto* label = qobject_cast<QLabel*>(widget);
        if (label ? !label->wordWrap() && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(text)
                  : qobject_cast<QAbstractButton*>(widget) != nullptr) {
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width())
                << name << ": \"" << text.toStdString() << "\" is cut";
        }
    }
    return seen;
}

// Saves the picture of `widget` once its texts, `mustShow` among them, are
// seen on it.
inline void SaveCheckedScreenshot(QWidget* widget, const std::string& name, const QStringList& mustShow)
{
    QImage shot = widget->grab().toImage();
    QStringList seen = ExpectTextsShown(widget, shot, name);
    for (const QString& text : mustShow)
        EXPECT_TRUE(seen.contains(text)) << name << ": no \"" << text.toStdString() << "\" on view in "
                                         << seen.join(", ").toStdString();
    EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(name)), "PNG")) << name;
}

// Runs `filter` (a disabled test) under a fresh Xvfb, then checks the shots.
inline void RunScreenshotsUnderXvfb(const std::string& filter, const std::vector<std::string>& names)
{
    XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    for (const std::string& name : names)
        remove(ScreenshotPath(name).c_str());
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // ctest ends a test that runs over its limit with nothing of what a
    // child printed; the child is ended first, so its output says where it
    // was, with the stacks of its threads: a test that waits for ever waits
    // in a loop no check of its own can end (a modal nobody answers, a
    // popup's grab). It stays in this process's group, which ends it with
    // this one.
    const int limitSeconds = 480;
    static const char watch[] =
        "limit=$1; shift; \"$@\" & child=$!; "
        "( t=0; while [ $t -lt $limit ] && kill -0 $child 2>/dev/null; do sleep 1; t=$((t+1)); done; "
        "  if kill -0 $child 2>/dev/null; then echo \"ran over; where it was:\"; "
        "    timeout -k 5 60 gdb -p $child -batch -ex 'thread apply all bt' 2>&1 | grep '^#\\|^Thread'; "
        "    kill -KILL $child; fi ) & watcher=$!; "
        "wait $child; rc=$?; kill $watcher 2>/dev/null; exit $rc";
    ProcessResult child = RunProcess(
        {"sh", "-c", watch, "watch", std::to_string(limitSeconds), self, "--gtest_filter=" + filter,
         "--gtest_also_run_disabled_tests"},
        "", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", xvfb.display()}, {"XAUTHORITY", xvfb.authorityFile()}});
    const bool ranOver = child.exitCode == 124 || child.exitCode == 137;
    ASSERT_FALSE(ranOver) << filter << " ran over " << limitSeconds << " s and was ended; its output:\n"
                          << child.output << child.errors;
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
