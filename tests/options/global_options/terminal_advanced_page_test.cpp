// The terminal client's advanced global switches in the global options
// dialog: shown as stored, written as ticked, and an unchanged OK writes the
// stored values back as they were.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Runs the Advanced page in the dialog with four independent switches, each a check box tied by
// this struct to its stored flag. For each case the flags are set, the boxes are read and perhaps
// clicked, and OK is pressed; the result is then checked in the live config and again in one saved
// and read back.
struct Switch {
    const char* box;
    const char* key;
};
// The position here is also the index into stored and shown, which both hold four entries.
const Switch kSwitches[] = {
    {"pchkEnableEscapeSeq", "Execute Escape Sequence"},
    {"pchkDisableResize", "Disable Resize"},
    {"pchkConnectSequentially", "Serialize Connections"},
    {"pchkReturnCtrlReversal", "Swap Enter and Ctrl+Enter in Command Window"},
};

TEST(GlobalTerminalAdvancedPage, ShownAsStoredAndWrittenAsTicked)
{
    // The mixed rows alternate on and off, so a box tied to its neighbour's flag would show up.
    struct {
        const char* name;
        bool stored[4];
        bool tick;
    } cases[] = {
        {"defaults, unchanged", {false, false, false, false}, false},
        {"mixed, unchanged", {true, false, true, false}, false},
        {"mixed, each ticked", {true, false, true, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(kHalyardAlone);
        for (int i = 0; i < 4; ++i)
            bed.Global().SetFlag(kSwitches[i].key, c.stored[i]);
        bool shown[4] = {};
        int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
            Select(d, {"Terminal", "Advanced"});
            for (int i = 0; i < 4; ++i) {
                auto* box = Widget<QCheckBox>(d, kSwitches[i].box);
                // Read before the click, so this is the stored state as the page shows it.
                shown[i] = box->isChecked();
                if (c.tick)
                    Click(box);
            }
            PressOk(d);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(shown[i], c.stored[i]) << kSwitches[i].key;
            // Comparing with != flips the value only when the row ticks: stored true with a tick
            // gives false, and without a tick stays true.
            EXPECT_EQ(bed.Global().GetFlag(kSwitches[i].key), c.stored[i] != c.tick) << kSwitches[i].key;
        }
        // The save has to come before the read back; the comma operator fixes that order and drops
        // the saved text.
        auto stored = (bed.SaveAndRead(), bed.ReadBack(bed.Product()));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(stored->GetFlag(kSwitches[i].key), c.stored[i] != c.tick) << kSwitches[i].key;
    }
}

}  // namespace
