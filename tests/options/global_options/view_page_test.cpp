// The file client's "View" page of the global options: the two number-style
// lists, the defaults, the clamped log buffer and when it is written, and
// the nine flags, driven inside the dialog and read back from the INI.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include <cstdio>

#include "options/global_options/global_options_support.h"
#include "options/global_options/view_page.h"

namespace {

using namespace twtest;

// Handed to Select before a test looks up the page's widgets. Where a test never passes it, as in
// the "never_shown_keeps" row further down, the View page is never selected.
const std::vector<QString> kViewPath = {"File Transfer", "View"};

// Builds the INI text of a number: the D: type mark, the quoted name and eight lower-case hex
// digits with leading zeros. Line("Log Buffer Size", 500) gives D:"Log Buffer Size"=000001f4,
// without a line end.
std::string Line(const std::string& name, uint32_t value)
{
    // A uint32_t needs at most eight hex digits, so with the terminator nine of the sixteen bytes
    // are used and snprintf never cuts the value short.
    char hex[16];
    snprintf(hex, sizeof hex, "%08x", value);
    return "D:\"" + name + "\"=" + hex;
}

QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The INI holds the value's line, or nothing for the key when the value is
// its default (defaults are not written).
bool Holds(const std::string& file, const std::string& name, uint32_t value, uint32_t defaultValue)
{
    // The added newline makes the match reach the end of the line, so a value with more text
    // behind it does not count.
    if (file.find(Line(name, value) + "\n") != std::string::npos)
        return true;
    // A key that is present with another value fails even when the expected value is the default.
    // With value and default both 0, a file without the key passes, while one that holds 00000002
    // for it does not.
    return value == defaultValue && file.find("\"" + name + "\"=") == std::string::npos;
}

TEST(GlobalViewPage, BothNumberStyleListsHoldTheFourStylesAndStoreThePosition)
{
    struct {
        const char* name;
        const char* combo;
        const char* option;
        // Used by Holds alone, to accept a file without the key. Position 2 of the transfer list,
        // for instance, may be left out of the INI, while position 2 of the list view must be
        // there.
        uint32_t defaultStyle;
    } cases[] = {
        {"list_view", "pcomboListViewNumberStyle", "List View Number Style", 0},
        {"transfer_view", "pcomboTransferNumberStyle", "Transfer View Number Style", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int position = 0; position < 4; ++position) {
            SCOPED_TRACE(position);
            // Each position gets its own bed, so a style stored by the previous position cannot
            // make this one pass.
            GlobalOptionsBed bed;
            int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
                Select(dialog, kViewPath);
                auto* combo = Widget<QComboBox>(dialog, c.combo);
                EXPECT_EQ(Items(combo), (QStringList{"Plain", "Punctuated", "Abbreviated", "KB"}));
                combo->setFocus();
                // Home goes to the first entry, so the number of Down presses equals the position
                // whatever was selected before. The transfer list starts on entry 2; without Home,
                // one Down would end on 3 instead of 1.
                QTest::keyClick(combo, Qt::Key_Home);
                for (int i = 0; i < position; ++i)
                    QTest::keyClick(combo, Qt::Key_Down);
                EXPECT_EQ(combo->currentIndex(), position);
                PressOk(dialog);
            });
            EXPECT_EQ(result, 1);
            std::string file = bed.SaveAndRead();
            EXPECT_TRUE(Holds(file, c.option, uint32_t(position), c.defaultStyle)) << file;
            // Reopened, the stored position is the selection.
            RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
                // The second dialog runs over the same bed and presses no button, so this step
                // reads what the first dialog stored.
                Select(dialog, kViewPath);
                EXPECT_EQ(Widget<QComboBox>(dialog, c.combo)->currentIndex(), position);
            });
        }
    }
}

// Nothing is put into the bed first, so what the page shows can only be defaults. The styles
// "Plain" and "Abbreviated" are positions 0 and 2 of the lists, the defaults the number-style test
// hands to Holds.
TEST(GlobalViewPage, ANewConfigurationShowsTheDefaults)
{
    GlobalOptionsBed bed;
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kViewPath);
        const std::vector<std::pair<const char*, bool>> boxes = {
            {"pchkShowFileAttributes", false},       {"pchkDisplayFolderTree", true},
            {"pchkDisplayExplorerFilenames", false}, {"pchkHideHiddenFiles", false},
            {"pchkLocalWindowBottomRight", false},   {"pchkHideDotFiles", true},
            {"pchkDisplayLocalTimeForRemoteFiles", false}, {"pchkDisplayLogView", true},
            {"pchkUseSessionPosition", false},
        };
        for (const auto& box : boxes)
            EXPECT_EQ(Widget<QCheckBox>(dialog, box.first)->isChecked(), box.second) << box.first;
        EXPECT_EQ(Widget<QComboBox>(dialog, "pcomboListViewNumberStyle")->currentText(), "Plain");
        EXPECT_EQ(Widget<QComboBox>(dialog, "pcomboTransferNumberStyle")->currentText(), "Abbreviated");
        EXPECT_EQ(Widget<QSpinBox>(dialog, "pspinLineCount")->value(), 500);
    });
}

TEST(GlobalViewPage, AStoredBufferOutOfRangeIsShownClampedAndWrittenOnceThePageWasShown)
{
    // kLeft goes on to the General page before OK, kOkOnIt presses OK with the View page still
    // selected, and kNeverShown presses OK without having selected it.
    enum End { kLeft, kOkOnIt, kNeverShown };
    struct {
        const char* name;
        int stored;
        End end;
        // Not compared for kNeverShown, because the spin box is not looked up in that row.
        int shown;
        int written;
    } cases[] = {
        {"below_left", 10, kLeft, 50, 50},
        {"above_left", 40000, kLeft, 32500, 32500},
        {"below_ok_on_it", 10, kOkOnIt, 50, 50},
        {"above_ok_on_it", 40000, kOkOnIt, 32500, 32500},
        {"never_shown_keeps", 40000, kNeverShown, 0, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed;
        // The value goes into the INI before the folder is opened, and both come before the
        // dialog. It is written unclamped: 10 as 0000000a and 40000 as 00009c40.
        bed.folder.Put("Global.ini", Line("Log Buffer Size", uint32_t(c.stored)) + "\n");
        bed.folder.Open();
        int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            if (c.end != kNeverShown) {
                Select(dialog, kViewPath);
                EXPECT_EQ(Widget<QSpinBox>(dialog, "pspinLineCount")->value(), c.shown);
            }
            if (c.end == kLeft)
                Select(dialog, {"General"});
            PressOk(dialog);
        });
        EXPECT_EQ(result, 1);
        // Checked in the configuration before SaveAndRead, so the clamped number has to be there
        // already after OK and cannot come from the saving step.
        EXPECT_EQ(bed.Global().GetNumber("Log Buffer Size"), c.written);
        // None of the written values is the default 500, so Holds can pass only when the line
        // itself is in the file.
        EXPECT_TRUE(Holds(bed.SaveAndRead(), "Log Buffer Size", uint32_t(c.written), 500));
    }
}

TEST(GlobalViewPage, TheNineFlagsAndATypedBufferRoundTrip)
{
    const std::vector<std::pair<const char*, const char*>> flags = {
        {"pchkShowFileAttributes", "Display Attributes Column"},
        {"pchkDisplayFolderTree", "Display Folder Tree"},
        {"pchkDisplayExplorerFilenames", "Display Explorer Filenames"},
        {"pchkHideHiddenFiles", "Hide Hidden Files"},
        {"pchkLocalWindowBottomRight", "Local Window on Bottom or Right"},
        {"pchkHideDotFiles", "Hide Dot Files"},
        {"pchkDisplayLocalTimeForRemoteFiles", "Display Local Time for Remote Files"},
        {"pchkDisplayLogView", "Display Log"},
        {"pchkUseSessionPosition", "Save Session Window Attributes"},
    };
    // Twice: every flag turned over from the defaults, then back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        GlobalOptionsBed bed;
        // A new configuration holds the defaults.
        std::vector<bool> before;
        for (const auto& flag : flags)
            before.push_back(bed.Global().GetFlag(flag.second));
        // The second round types 500, the default, so that in the end the buffer is back at its
        // default along with the flags.
        int lines = round == 0 ? 1234 : 500;
        // Round 0 opens one dialog and clicks each flag once. Round 1 opens two, so each flag is
        // clicked twice and ends where it began.
        for (int pass = 0; pass <= round; ++pass) {
            RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
                Select(dialog, kViewPath);
                for (const auto& flag : flags)
                    Click(Widget<QCheckBox>(dialog, flag.first));
                auto* spin = Widget<QSpinBox>(dialog, "pspinLineCount");
                spin->setFocus();
                // With the old number selected, the typed digits replace it; otherwise they would
                // be added to the 500 already there.
                spin->selectAll();
                QTest::keyClicks(spin, QString::number(lines));
                Select(dialog, {"General"});
                PressOk(dialog);
            });
        }
        std::string file = bed.SaveAndRead();
        auto back = bed.ReadBack(kProductFileClient);
        bool flipped = round == 0;
        for (size_t i = 0; i < flags.size(); ++i) {
            bool expected = flipped ? !before[i] : bool(before[i]);
            EXPECT_EQ(back->GetFlag(flags[i].second), expected) << flags[i].second;
            // In round 0 each flag differs from its default, so its line must be in the file as
            // 00000001 or 00000000. In round 1 it equals the default and the key may be absent.
            EXPECT_TRUE(Holds(file, flags[i].second, expected, before[i])) << flags[i].second << "\n" << file;
        }
        EXPECT_EQ(back->GetNumber("Log Buffer Size"), lines);
    }
}

}  // namespace
