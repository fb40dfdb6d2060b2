// The global Terminal page in the global options dialog: the plain window
// and mouse switches, and the paste choice kept in two flags and the
// right-click popup flag.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Drives the Terminal page inside a running global options dialog. A test sets flags in a
// GlobalOptionsBed, and RunGlobalDialog calls a lambda that finds widgets by object name, reads or
// clicks them and presses OK. The lambda copies what it sees into locals, since the expectations
// run after the dialog has ended and look at those locals and at the flags in bed.Global().
const char* const kMiddle = "Paste On Middle Button";
const char* const kRight = "Paste On Right Button";
const char* const kPopup = "Right Click Popup Shown";

TEST(GlobalTerminalPage, ThePasteChoiceIsKeptInTwoFlagsAndThePopupFlag)
{
    // The popup flag keeps its stored value only where right is the final choice. The other rows
    // start with it false and expect true, even when the user changes nothing, so a plain OK may
    // rewrite flags: both set (true, true, false) is stored as (true, false, true).
    struct {
        const char* name;
        bool middle, right, popup;
        // What the page shows.
        bool pasteOn;
        const char* button;
        // Set by the user before OK; null keeps the shown choice.
        const char* choose;
        // Stored after OK.
        bool middleAfter, rightAfter, popupAfter;
    } cases[] = {
        {"both set: middle wins", true, true, false, true, "middle", nullptr, true, false, true},
        {"neither: off, middle greyed", false, false, false, false, "middle", nullptr, false, false, true},
        {"right keeps the popup flag off", false, true, false, true, "right", nullptr, false, true, false},
        {"right keeps the popup flag on", false, true, true, true, "right", nullptr, false, true, true},
        {"right changed to middle", false, true, false, true, "right", "middle", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(kHalyardAlone);
        bed.Global().SetFlag(kMiddle, c.middle);
        bed.Global().SetFlag(kRight, c.right);
        bed.Global().SetFlag(kPopup, c.popup);
        bool pasteOn = false, enabled = false;
        QString button;
        RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
            Select(d, {"Terminal"});
            auto* combo = Widget<QComboBox>(d, "pcmbPasteButton");
            // Read before Choose runs, so the three locals show what the stored flags produced and
            // not the user's pick.
            pasteOn = Widget<QCheckBox>(d, "pchkPasteOn")->isChecked();
            enabled = combo->isEnabled();
            button = combo->currentText();
            if (c.choose)
                Choose(combo, c.choose);
            PressOk(d);
        });
        EXPECT_EQ(pasteOn, c.pasteOn);
        // The list is enabled exactly when the box is ticked, so one column serves both checks.
        EXPECT_EQ(enabled, c.pasteOn);
        EXPECT_EQ(button.toStdString(), c.button);
        EXPECT_EQ(bed.Global().GetFlag(kMiddle), c.middleAfter);
        EXPECT_EQ(bed.Global().GetFlag(kRight), c.rightAfter);
        EXPECT_EQ(bed.Global().GetFlag(kPopup), c.popupAfter);
    }
}

TEST(GlobalTerminalPage, TickingPasteOnEnablesTheButtonAndThePlainBoxesAreWritten)
{
    const char* const boxes[][2] = {
        {"pchkSaveSessionWindowState", "Save Session Window State"},
        {"pchkAutoReconnect", "Auto Reconnect"},
        {"pchkOpenSessionsInTab", "Open Sessions In Tab"},
        {"pchkExitLastSessionDisconnects", "Exit When Last Session Is Disconnected"},
        {"pchkCopyOnSelect", "Copy On Select"},
        {"pchkHideMousePointer", "Hide Mouse Pointer On Keypress"},
        {"pchkOpenUrlWithCtrl", "Open URL with CTRL+click"},
    };
    GlobalOptionsBed bed(kHalyardAlone);
    bed.Global().SetFlag(kMiddle, false);
    bed.Global().SetFlag(kRight, false);
    // The values before the dialog are recorded, so the test expects each flag to flip and does
    // not depend on the defaults.
    std::vector<bool> before;
    for (const auto& box : boxes)
        before.push_back(bed.Global().GetFlag(box[1]));
    bool enabledAfterTick = false;
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal"});
        // One click ticks the box, because both paste flags were cleared above and the page
        // therefore starts with it off.
        Click(Widget<QCheckBox>(d, "pchkPasteOn"));
        enabledAfterTick = Widget<QComboBox>(d, "pcmbPasteButton")->isEnabled();
        Choose(Widget<QComboBox>(d, "pcmbPasteButton"), "right");
        for (const auto& box : boxes)
            Click(Widget<QCheckBox>(d, box[0]));
        PressOk(d);
    });
    EXPECT_TRUE(enabledAfterTick);
    EXPECT_TRUE(bed.Global().GetFlag(kRight));
    EXPECT_FALSE(bed.Global().GetFlag(kMiddle));
    for (size_t i = 0; i < std::size(boxes); ++i)
        EXPECT_EQ(bed.Global().GetFlag(boxes[i][1]), !before[i]) << boxes[i][1];
    // The comma operator makes the save run first; only the config read back is kept.
    auto stored = (bed.SaveAndRead(), bed.ReadBack(bed.Product()));
    EXPECT_TRUE(stored->GetFlag(kRight));
    // Index 2 is the "Open Sessions In Tab" row of boxes, so reordering that table means changing
    // this index.
    EXPECT_EQ(stored->GetFlag("Open Sessions In Tab"), !before[2]);
}

}  // namespace
