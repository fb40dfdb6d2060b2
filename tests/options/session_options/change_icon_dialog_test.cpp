// The "Change Icon" window reached on its own: what OK, Cancel, typing and
// browsing leave in the caller's icon file and number.
#include "options/session_options/change_icon_dialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

QPushButton* BoxButton(QDialog& d, QDialogButtonBox::StandardButton which)
{
    // Gives null when the box has no button of that kind. The browse button is found as Open,
    // although its label reads "Browse...".
    return Widget<QDialogButtonBox>(d, "pbtnbox")->button(which);
}

TEST(ChangeIcon, WhatEachWayOutLeavesInTheCallersValues)
{
    App();
    TempDir dir("change_icon");
    dir.Write("icons.so", "x");
    // The case table keeps picked.c_str(), a pointer into this string, so the string must outlive
    // the table and stay unchanged.
    const std::string picked = dir.File("icons.so");
    struct {
        const char* name;
        std::function<void(QDialog&)> act;
        QDialogButtonBox::StandardButton end;
        const char* file;
        // The number survives only with its file name: 7 stays when the name is untouched or the
        // dialog is cancelled, and becomes 0 once OK accepts a typed or browsed name. Typing "2"
        // gives "/old/icons.dll2", so the text is added at the end.
        int number;
    } cases[] = {
        {"ok_unchanged", [](QDialog&) {}, QDialogButtonBox::Ok, "/old/icons.dll", 7},
        {"typed", [](QDialog& d) { QTest::keyClicks(Widget<QLineEdit>(d, "peditFilename"), "2"); },
         QDialogButtonBox::Ok, "/old/icons.dll2", 0},
        {"browsed", [](QDialog& d) { BoxButton(d, QDialogButtonBox::Open)->click(); }, QDialogButtonBox::Ok,
         picked.c_str(), 0},
        {"typed_then_cancelled", [](QDialog& d) { Type(Widget<QLineEdit>(d, "peditFilename"), "/new.dll"); },
         QDialogButtonBox::Cancel, "/old/icons.dll", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VString file("/old/icons.dll");
        int32_t number = 7;
        ModalWatch chooser([&](QDialog* modal) {
            // Other modal windows are passed over; only the file chooser is answered.
            if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                files->selectFile(QString::fromStdString(picked));
                // QFileDialog redeclares accept() as protected, so it is called through QDialog,
                // where it is public. It is virtual, and the file dialog's own version still runs.
                static_cast<QDialog*>(files)->accept();
            }
        });
        // The dialog gets the addresses of both values, which are declared before it in each round
        // and so outlive it.
        ChangeIconDialog dialog(&file, &number);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(Widget<QLineEdit>(dialog, "peditFilename")->text(), "/old/icons.dll");
        EXPECT_EQ(Widget<QListWidget>(dialog, "plistIcons")->count(), 0);
        c.act(dialog);
        Settle();
        EXPECT_TRUE(dialog.isVisible()) << "only OK and Cancel close it";
        BoxButton(dialog, c.end)->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_STREQ(file.GetString(), c.file);
        EXPECT_EQ(number, c.number);
    }
}

TEST(ChangeIcon, BrowseCancelledKeepsTheDialogAndTheValues)
{
    App();
    VString file("/old/icons.dll");
    int32_t number = 3;
    QString start;
    ModalWatch chooser([&](QDialog* modal) {
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            start = files->selectedFiles().value(0);
            files->reject();
        }
    });
    ChangeIconDialog dialog(&file, &number);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    BoxButton(dialog, QDialogButtonBox::Open)->click();
    Settle();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(BoxButton(dialog, QDialogButtonBox::Open)->text(), "Browse...");
    // OK is what writes to the caller's values. Pressing it after the cancelled browse shows that
    // the dialog's own name and number were left alone too, which Cancel could not show.
    BoxButton(dialog, QDialogButtonBox::Ok)->click();
    EXPECT_STREQ(file.GetString(), "/old/icons.dll");
    EXPECT_EQ(number, 3);
}

}  // namespace
