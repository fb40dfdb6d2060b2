// The file client's "FTP" page of the global options: the defaults, the
// system-default buffers, the entry checks and their order, passive and
// active connections and the port range, driven inside the dialog and read
// back from the INI.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <map>

#include "options/global_options/ftp_page.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Each dialog callback in this file passes this path to Select before it looks up a control by
// object name. The strings are matched against the dialog's own page captions, so they must follow
// any change to those captions.
const std::vector<QString> kFtpPath = {"File Transfer", "FTP"};
const auto kOk = QMessageBox::Ok;

// Asks the dialog for its own focus child rather than the application for its focus widget, so the
// answer does not depend on the dialog being the active window. With no focus child the result is
// an empty string, which makes a comparison with an entry name fail instead of dereferencing null.
// The name is returned as a copy, so it can still be compared after the dialog callback has ended.
std::string Focused(QWidget& dialog)
{
    QWidget* focus = dialog.focusWidget();
    return focus ? focus->objectName().toStdString() : "";
}

// Opens the dialog on a bed with no settings added, so the values seen are the page's defaults.
// The callback reads the controls in their loaded state first and clicks the range box last,
// because that click changes the enabled state the earlier checks rely on.
TEST(GlobalFtpPage, ANewConfigurationShowsSetSizesPassiveAndTheRangeGreyed)
{
    GlobalOptionsBed bed;
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kFtpPath);
        for (const char* radio : {"pradioDataRecvBufSize", "pradioDataSendBufSize"}) {
            EXPECT_TRUE(Widget<QRadioButton>(dialog, radio)->isChecked()) << radio;
            EXPECT_EQ(Widget<QRadioButton>(dialog, radio)->text(), "Size (bytes):");
        }
        for (const char* edit : {"peditRecvBufSize", "peditSendBufSize"}) {
            EXPECT_EQ(Widget<QLineEdit>(dialog, edit)->text(), "65535") << edit;
            EXPECT_TRUE(Widget<QLineEdit>(dialog, edit)->isEnabled()) << edit;
        }
        EXPECT_TRUE(Widget<QCheckBox>(dialog, "pchkPasvDataConnection")->isChecked());
        EXPECT_FALSE(Widget<QCheckBox>(dialog, "pchkDisableServerServerTransfers")->isChecked());
        auto* range = Widget<QCheckBox>(dialog, "pchkFtpEnablePortRange");
        EXPECT_FALSE(range->isChecked());
        EXPECT_EQ(Widget<QLineEdit>(dialog, "peditFtpPortRangeMinimum")->text(), "1025");
        EXPECT_EQ(Widget<QLineEdit>(dialog, "peditFtpPortRangeMaximum")->text(), "65535");
        // The row mixes labels and entries, so it is looked up through the common base QWidget.
        // The same four names are checked before and after the click.
        const char* const row[] = {"plblMinimum", "peditFtpPortRangeMinimum", "plblMaximum",
                                   "peditFtpPortRangeMaximum"};
        for (const char* name : row)
            EXPECT_FALSE(Widget<QWidget>(dialog, name)->isEnabled()) << "greyed: " << name;
        // One click turns the range on, since the box was just seen unchecked. The row must follow
        // it while the dialog stays open, not only when the page loads.
        Click(range);
        for (const char* name : row)
            EXPECT_TRUE(Widget<QWidget>(dialog, name)->isEnabled()) << "enabled: " << name;
    });
}

// Each case runs two dialogs. The first chooses the system default and is accepted; the second
// opens on settings read back from the saved file, so the -1 has to survive the round trip. The
// 8192 shown on reopening is a display value only: the stored number is still -1.
TEST(GlobalFtpPage, TheSystemDefaultIsStoredAsMinusOneAndReopensAs8192Greyed)
{
    struct {
        const char* name;
        const char* radio;
        const char* sizeRadio;
        const char* edit;
        const char* option;
    } cases[] = {
        {"receive", "pradioDataRecvBufDefaultSize", "pradioDataRecvBufSize", "peditRecvBufSize",
         "Receive Buffer Size"},
        {"send", "pradioDataSendBufDefaultSize", "pradioDataSendBufSize", "peditSendBufSize", "Send Buffer Size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed;
        int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kFtpPath);
            auto* edit = Widget<QLineEdit>(dialog, c.edit);
            // The bad text has to be typed while the entry is still enabled, before the radio
            // button greys it. It then stays behind as text that would be refused if OK checked
            // the entry.
            Type(edit, "not a size");
            Click(Widget<QRadioButton>(dialog, c.radio));
            EXPECT_FALSE(edit->isEnabled()) << "the default size greys the entry at once";
            // The watch must exist before OK is pressed, or a box raised by that press would not
            // be recorded.
            MessageBoxWatch watch(kOk);
            PressOk(dialog);
            Settle();
            EXPECT_TRUE(watch.all().empty()) << "a greyed entry is not checked";
        });
        // 1 is the value of QDialog::Accepted, so the dialog was closed by OK and not kept open by
        // a refusal.
        EXPECT_EQ(result, 1);
        // Numbers are written as eight hexadecimal digits, so -1 as a 32-bit value appears as
        // ffffffff. The newline in the searched text pins the end of the value. Saving comes
        // before ReadBack, which the checks below use to look at the stored state.
        EXPECT_NE(bed.SaveAndRead().find(std::string("D:\"") + c.option + "\"=ffffffff\n"), std::string::npos);
        auto back = bed.ReadBack(kProductFileClient);
        EXPECT_EQ(back->GetNumber(c.option), -1);
        // This dialog runs on the settings read back, not on the bed's own, so the checked radio
        // button and the greyed entry come from the stored -1 alone.
        RunGlobalDialog(*back, ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kFtpPath);
            EXPECT_TRUE(Widget<QRadioButton>(dialog, c.radio)->isChecked());
            EXPECT_EQ(Widget<QLineEdit>(dialog, c.edit)->text(), "8192");
            EXPECT_FALSE(Widget<QLineEdit>(dialog, c.edit)->isEnabled());
            // Choosing the set size again enables the entry.
            Click(Widget<QRadioButton>(dialog, c.sizeRadio));
            EXPECT_TRUE(Widget<QLineEdit>(dialog, c.edit)->isEnabled());
        });
    }
}

// One typing step: the object name of a line edit and the text to put into it. A case holds a list
// of these, typed in list order.
struct Entry {
    const char* edit;
    const char* text;
};

// Each case types its entries, presses OK and compares what was recorded with the table. Where
// several entries are wrong, exactly one box is expected, for the first in page order: with 0 in
// the receive size, the send size and the minimum port, only the receive size is reported. The
// order of the ports is a separate check with its own message: 2000 and 1000 are both valid ports,
// and only comparing them refuses the pair. Equal bounds such as 1500 and 1500 pass.
TEST(GlobalFtpPage, EnabledEntriesAreCheckedInPageOrderAndARefusalWritesNothing)
{
    const char* const kRange = "Please enter an integer between 1 and 65535.";
    const char* const kBuffer = "Please enter an integer between 1 and 2147483647.";
    const char* const kOrder =
        "The minimum value for the port range must be less than or equal to the maximum value.";
    struct {
        const char* name;
        bool limitRange;
        std::vector<Entry> entries;
        uint32_t code;   // 0: accepted
        const char* text;
        const char* focus;
        // Decides two later checks: which widget the box must have as its parent, and whether the
        // refused text must be selected.
        bool overParent;   // over the entry's group, else parentless (over the active window)
    } cases[] = {
        {"receive_zero", false, {{"peditRecvBufSize", "0"}}, 0xE133000D, kBuffer, "peditRecvBufSize", true},
        {"receive_empty", false, {{"peditRecvBufSize", ""}}, 0xE133000D, kBuffer, "peditRecvBufSize", true},
        {"send_not_a_number", false, {{"peditSendBufSize", "big"}}, 0xE133000D, kBuffer, "peditSendBufSize", true},
        {"minimum_zero", true, {{"peditFtpPortRangeMinimum", "0"}}, 0xE133000D, kRange, "peditFtpPortRangeMinimum",
         true},
        {"maximum_above", true, {{"peditFtpPortRangeMaximum", "65536"}}, 0xE133000D, kRange,
         "peditFtpPortRangeMaximum", true},
        {"order", true, {{"peditFtpPortRangeMinimum", "2000"}, {"peditFtpPortRangeMaximum", "1000"}}, 0xE1040078,
         kOrder, "peditFtpPortRangeMinimum", false},
        {"receive_before_send_and_ports", true,
         {{"peditRecvBufSize", "0"}, {"peditSendBufSize", "0"}, {"peditFtpPortRangeMinimum", "0"}}, 0xE133000D,
         kBuffer, "peditRecvBufSize", true},
        {"send_before_ports", true, {{"peditSendBufSize", "-5"}, {"peditFtpPortRangeMaximum", "x"}}, 0xE133000D,
         kBuffer, "peditSendBufSize", true},
        {"ports_before_order", true, {{"peditFtpPortRangeMinimum", "3000"}, {"peditFtpPortRangeMaximum", "99999"}},
         0xE133000D, kRange, "peditFtpPortRangeMaximum", true},
        {"equal_bounds", true, {{"peditFtpPortRangeMinimum", "1500"}, {"peditFtpPortRangeMaximum", "1500"}}, 0,
         nullptr, nullptr, false},
        {"range_off_not_checked", false,
         {{"peditFtpPortRangeMinimum", "0"}, {"peditFtpPortRangeMaximum", "1"}}, 0, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed;
        // The results are gathered inside the callback, while the dialog is open, and compared
        // after it has closed.
        std::vector<SeenBox> boxes;
        std::string focus, selected;
        // Only compared with the recorded parent and never dereferenced, since the widget it
        // points to belongs to the dialog.
        QWidget* expectedParent = nullptr;
        RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kFtpPath);
            // Port entries are typed with the range on; it is turned off
            // again unless limited.
            auto* range = Widget<QCheckBox>(dialog, "pchkFtpEnablePortRange");
            Click(range);
            // Another value, to see whether anything was written.
            Click(Widget<QCheckBox>(dialog, "pchkPasvDataConnection"));
            for (const Entry& entry : c.entries)
                Type(Widget<QLineEdit>(dialog, entry.edit), entry.text);
            // Turning the range off comes after the typing, so the greyed entries keep their text.
            // In range_off_not_checked the minimum is left at 0, which would be refused with the
            // range on, and OK still accepts it.
            if (!c.limitRange)
                Click(range);
            MessageBoxWatch watch(kOk);
            PressOk(dialog);
            Settle();
            boxes = watch.all();
            focus = Focused(dialog);
            // Set only in the refused cases. The selection and the parent have to be read here
            // because the line edit is reachable only through the open dialog.
            if (c.focus) {
                auto* edit = Widget<QLineEdit>(dialog, c.focus);
                selected = edit->selectedText().toStdString();
                expectedParent = c.overParent ? edit->parentWidget() : &dialog;
                EXPECT_TRUE(dialog.isVisible()) << "the page is kept";
            }
        });
        // A code of 0 means accepted. The passive box starts checked and was clicked once, so a
        // stored 1 (active) shows that the page was written. The remaining checks are skipped
        // because text and focus are null in these cases.
        if (!c.code) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(bed.Global().GetNumber("Data Connection Type"), 1) << "written";
            continue;
        }
        // Must stop the test on failure, because the lines below read boxes[0]. Exactly one box
        // also means that checking ended at the first refusal.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].code, c.code);
        EXPECT_EQ(BoxText(boxes[0]), c.text);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].parent, expectedParent);
        EXPECT_EQ(focus, c.focus);
        // Finds the text typed into the entry that should have been refused. In send_before_ports
        // the focus is on the send size, so the selection must be -5 and not the x typed into the
        // maximum port.
        if (c.overParent) {
            std::string typed;
            for (const Entry& entry : c.entries)
                if (std::string(entry.edit) == c.focus)
                    typed = entry.text;
            EXPECT_EQ(selected, typed) << "the refused entry's text is selected";
        }
        // 2 is the passive default from before the click. Both the connection type and, in the
        // limited cases, the range flag were changed in the dialog when OK was pressed, so the old
        // values show that a refusal stops the whole write and not just the bad entry.
        EXPECT_EQ(bed.Global().GetNumber("Data Connection Type"), 2) << "nothing written";
        EXPECT_FALSE(bed.Global().GetFlag("FTP Enable Port Range")) << "nothing written";
    }
}

// Each case sets stored values, changes the FTP page, accepts the dialog from another page and
// checks the settings read back from the file. With the range on, the typed ports are stored. With
// it off, abc and 70000 leave the stored 3000 and 4000 alone, while a valid 5000 replaces the
// stored 3000.
TEST(GlobalFtpPage, PassiveTheServerFlagAndThePortsAreStored)
{
    struct {
        const char* name;
        std::map<std::string, int> storedBefore;
        // A click toggles, so its meaning depends on the stored type: from the default 2 it gives
        // 1, and from a stored 1 it gives 2.
        bool clickPassive;
        // Typed with the range on; then the range is turned off unless kept.
        std::vector<Entry> entries;
        bool range;
        int type;
        int minimum;
        int maximum;
    } cases[] = {
        {"passive_off_is_active", {}, true, {}, false, 1, 1025, 65535},
        {"active_back_to_passive", {{"Data Connection Type", 1}}, true, {}, false, 2, 1025, 65535},
        {"range_on", {}, false, {{"peditFtpPortRangeMinimum", "40000"}, {"peditFtpPortRangeMaximum", "40009"}},
         true, 2, 40000, 40009},
        // With the range off only real ports replace the stored ones.
        {"range_off_text_keeps", {{"FTP Port Range Minimum", 3000}, {"FTP Port Range Maximum", 4000}}, false,
         {{"peditFtpPortRangeMinimum", "abc"}, {"peditFtpPortRangeMaximum", "70000"}}, false, 2, 3000, 4000},
        {"range_off_port_taken", {{"FTP Port Range Minimum", 3000}}, false, {{"peditFtpPortRangeMinimum", "5000"}},
         false, 2, 5000, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed;
        // These have to be set before the dialog runs, since the page shows the values it loads.
        for (const auto& stored : c.storedBefore)
            bed.Global().SetNumber(stored.first.c_str(), stored.second);
        int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kFtpPath);
            if (c.clickPassive)
                Click(Widget<QCheckBox>(dialog, "pchkPasvDataConnection"));
            Click(Widget<QCheckBox>(dialog, "pchkDisableServerServerTransfers"));
            auto* range = Widget<QCheckBox>(dialog, "pchkFtpEnablePortRange");
            // Cases without entries leave the range box untouched, so it keeps its unchecked
            // default.
            if (!c.entries.empty()) {
                Click(range);
                for (const Entry& entry : c.entries)
                    Type(Widget<QLineEdit>(dialog, entry.edit), entry.text);
                // The range was turned on only to make the entries editable; a second click
                // returns it to off with the typed text still in place.
                if (!c.range)
                    Click(range);
            }
            EXPECT_EQ(range->isChecked(), c.range);
            // OK is pressed with a different page selected, so the FTP values must be stored even
            // though their page is no longer the one shown.
            Select(dialog, {"General"});
            PressOk(dialog);
        });
        EXPECT_EQ(result, 1);
        // Called for its effect alone: the settings must be in the file before ReadBack loads
        // them.
        bed.SaveAndRead();
        auto back = bed.ReadBack(kProductFileClient);
        EXPECT_EQ(back->GetNumber("Data Connection Type"), c.type);
        EXPECT_TRUE(back->GetFlag("Disable Server To Server Transfers"));
        EXPECT_EQ(back->GetFlag("FTP Enable Port Range"), c.range);
        EXPECT_EQ(back->GetNumber("FTP Port Range Minimum"), c.minimum);
        EXPECT_EQ(back->GetNumber("FTP Port Range Maximum"), c.maximum);
    }
}

}  // namespace
