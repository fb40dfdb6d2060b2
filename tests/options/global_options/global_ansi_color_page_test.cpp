// The global ANSI Color page in the global options dialog: one colour
// changed is exactly one word of the stored table; Cancel keeps the table.
#include <gtest/gtest.h>

#include <QPushButton>

#include "config/model/ansi_colors.h"
#include "options/ansi_color_support.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Drives the ANSI Color page through a running global options dialog and compares the stored
// 64-byte table before and after. A custom table is put in the configuration and saved, then the
// dialog is worked from a callback and ended by OK or Cancel. A second save yields the bytes to
// compare. What the callback learns of the widgets leaves it through captured locals.
TEST(GlobalAnsiColorPage, OkChangesExactlyTheChosenWord)
{
    GlobalOptionsBed bed(kHalyardAlone);
    CustomColors own = kDefaultAnsiColors;
    own.colors[0] = 0x00101010u;
    bed.Global().SetColors("ANSI Color RGB", own);
    const StoredBinary before = ReadBinary(bed.SaveAndRead(), "ANSI Color RGB");
    ASSERT_EQ(before.header, "B:\"ANSI Color RGB\"=00000040");
    ASSERT_EQ(before.bytes.size(), 64u);
    bool enabled = false;
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Appearance", "ANSI Color"});
        enabled = AnsiButton(d, 12)->isEnabled() && Widget<QPushButton>(d, "pbtnBoldDefault")->isEnabled();
        // The chooser is set up before the click, so its colour is ready when the button asks for
        // one.
        ChooseColors chooser({0x00445566u});
        AnsiButton(d, 12)->click();
        PressOk(d);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(enabled);
    const StoredBinary after = ReadBinary(bed.SaveAndRead(), "ANSI Color RGB");
    ASSERT_EQ(after.bytes.size(), 64u);
    std::vector<uint8_t> expected = before.bytes;
    // Slot 12 starts at byte 12 * 4 = 48, and a word is stored low byte first: 0x00445566 becomes
    // 66 55 44 00.
    expected[48] = 0x66;
    expected[49] = 0x55;
    expected[50] = 0x44;
    expected[51] = 0x00;
    EXPECT_EQ(after.bytes, expected);
}

TEST(GlobalAnsiColorPage, DefaultThenCancelKeepsTheTable)
{
    GlobalOptionsBed bed(kHalyardAlone);
    CustomColors own = kDefaultAnsiColors;
    own.colors[3] = 0x00010203u;
    // Slots 3 and 11 lie in the normal and the bold half, so each default button has a changed
    // colour to reset.
    own.colors[11] = 0x00040506u;
    bed.Global().SetColors("ANSI Color RGB", own);
    const StoredBinary before = ReadBinary(bed.SaveAndRead(), "ANSI Color RGB");
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Appearance", "ANSI Color"});
        Widget<QPushButton>(d, "pbtnNormalDefault")->click();
        Widget<QPushButton>(d, "pbtnBoldDefault")->click();
        // Leaving the page hands the table to the configuration.
        Select(d, {"Terminal"});
        PressCancel(d);
    });
    // Cancel is reported as 2, not as QDialog::Rejected, which is 0.
    EXPECT_EQ(result, 2);
    // What the callers do on Cancel.
    bed.Global().RevertAll();
    const StoredBinary after = ReadBinary(bed.SaveAndRead(), "ANSI Color RGB");
    EXPECT_EQ(after.header, "B:\"ANSI Color RGB\"=00000040");
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_TRUE(bed.Global().GetColors("ANSI Color RGB") == own);
}

}  // namespace
