// The terminal client's "TFTP Server" page of the global options: the port
// check, the start option behind its check box and list, the folders and
// log file stored as typed, the choosers, and the restart warning when the
// dialog is closed with a change, driven inside the dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolButton>

#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Drives the TFTP Server page through the whole dialog: a lambda selects the page, types or
// clicks, then presses OK or Cancel, and the test compares the message boxes seen and the values
// stored. Widgets are read inside the lambda, because they go away with the dialog. Boxes put up
// while the dialog is open are watched from within the lambda, but the restart warning comes after
// it closes and needs a watch that lives outside.
const std::vector<QString> kTftpPath = {"Terminal", "TFTP Server"};
const std::vector<QString> kAdvancedPath = {"Terminal", "Advanced"};
const auto kOk = QMessageBox::Ok;

const char* const kKeys[] = {"TFTP Server Start Option",   "TFTP Server Upload Directory",
                             "TFTP Server Download Directory", "Restrict Connections To TFTP Server",
                             "Tftp Server Port",           "Tftp Log File"};

// Gives an empty text when nothing has the focus, which matches no widget name and so fails a
// comparison plainly.
std::string Focused(QWidget& dialog)
{
    QWidget* focus = dialog.focusWidget();
    return focus ? focus->objectName().toStdString() : "";
}

std::string Stored(GlobalConfig& config, const char* key) { return config.GetText(key).GetString(); }

TEST(GlobalTftpPage, ThePortIsCheckedAndARefusalWritesNothing)
{
    // An empty port has a code and a text of its own, while "abc" gets the same range message as 0
    // and 65536. Both ends just outside 1 to 65535 are covered.
    struct {
        const char* name;
        const char* port;
        uint32_t code;   // 0: accepted
        const char* text;
    } cases[] = {
        {"zero", "0", 0xE133000D, "Please enter an integer between 1 and 65535."},
        {"above", "65536", 0xE133000D, "Please enter an integer between 1 and 65535."},
        {"empty", "", 0xE1330016, "Enter a positive integer."},
        {"not_a_number", "abc", 0xE133000D, "Please enter an integer between 1 and 65535."},
        {"sixty_nine", "69", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(kHalyardAlone);
        // A port other than 69, so that the accepted row really changes the stored number.
        bed.Global().SetNumber("Tftp Server Port", 1069);
        // The whole saved text is kept, not just the port, so a refused page that wrote any of its
        // other values would be noticed too.
        std::string before = bed.SaveAndRead();
        std::vector<SeenBox> boxes;
        std::string focus, selected;
        bool kept = false;
        int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kTftpPath);
            // Another value, to see whether anything was written.
            Type(Widget<QLineEdit>(dialog, "peditUploadTo"), "/srv/up");
            Type(Widget<QLineEdit>(dialog, "peditTftpServerPort"), c.port);
            // Made after the typing and before OK, so it records only what the OK brings up.
            MessageBoxWatch watch(kOk);
            PressOk(dialog);
            Settle();
            boxes = watch.all();
            focus = Focused(dialog);
            selected = Widget<QLineEdit>(dialog, "peditTftpServerPort")->selectedText().toStdString();
            // Read right after the refused OK and before the lambda returns, so it tells whether
            // the page is still open.
            kept = dialog.isVisible();
        });
        // The accepted row has no text to compare and no box to look at, so it must leave the loop
        // before boxes[0] is read.
        if (!c.code) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(bed.Global().GetNumber("Tftp Server Port"), 69);
            // Shows that the folder typed above is written on success, which gives the check for
            // nothing written its meaning.
            EXPECT_EQ(Stored(bed.Global(), "TFTP Server Upload Directory"), "/srv/up");
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].code, c.code);
        EXPECT_EQ(BoxText(boxes[0]), c.text);
        EXPECT_TRUE(kept) << "the page is kept";
        EXPECT_EQ(focus, "peditTftpServerPort");
        EXPECT_EQ(selected, c.port) << "the refused text is selected";
        EXPECT_EQ(bed.SaveAndRead(), before) << "nothing written";
    }
}

TEST(GlobalTftpPage, TheStartOptionFollowsTheBoxAndTheList)
{
    // The stored numbers are 0 for the program's start, 1 for any session and 2 for never. Only 2
    // unticks the box; the unknown 5 leaves it ticked with no item selected, and is written back
    // as 5 unless an item is picked.
    struct {
        const char* name;
        int stored;
        // What the page shows.
        bool checked;
        int item;   // -1: none selected
        // What the user does: untick, untick and tick again, pick an item.
        bool untick, retick;
        const char* pick;
        int after;
    } cases[] = {
        {"never shows the box off", 2, false, 0, false, false, nullptr, 2},
        {"with the program", 0, true, 0, false, false, nullptr, 0},
        {"with a session", 1, true, 1, false, false, nullptr, 1},
        {"unticked stores never whatever the list shows", 1, true, 1, true, false, nullptr, 2},
        {"ticked again keeps the item it had", 1, true, 1, true, true, nullptr, 1},
        {"an unknown option shows no item and is kept", 5, true, -1, false, false, nullptr, 5},
        {"an unknown option gives way to a pick", 5, true, -1, false, false, "Any session connects", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(kHalyardAlone);
        bed.Global().SetNumber("TFTP Server Start Option", c.stored);
        bool checked = false, listEnabled = false, enabledAgain = false;
        // An index of -1 already means that nothing is selected, so -2 marks a value that was
        // never read.
        int item = -2, itemAgain = -2;
        QStringList items;
        RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kTftpPath);
            auto* box = Widget<QCheckBox>(dialog, "pchkStartsWhen");
            auto* list = Widget<QComboBox>(dialog, "comboStartDirective");
            checked = box->isChecked();
            listEnabled = list->isEnabled();
            item = list->currentIndex();
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            if (c.untick)
                Click(box);
            // Ticking again is a second click, so a row with retick needs untick as well; a single
            // click would only turn the box off.
            if (c.retick) {
                Click(box);
                enabledAgain = list->isEnabled();
                // The list must come back with the item it had before, which shows that unticking
                // greys it without clearing it.
                itemAgain = list->currentIndex();
            }
            if (c.pick)
                Choose(list, c.pick);
            PressOk(dialog);
        });
        EXPECT_EQ(items, (QStringList{"Halyard starts", "Any session connects"}));
        EXPECT_EQ(checked, c.checked);
        // The list is usable exactly when the box is ticked, also for the unknown option that
        // selects nothing.
        EXPECT_EQ(listEnabled, c.checked);
        EXPECT_EQ(item, c.item);
        // The other rows never read these two locals, which then still hold their starting values.
        if (c.retick) {
            EXPECT_TRUE(enabledAgain);
            EXPECT_EQ(itemAgain, c.item);
        }
        // For the unticked row the list still stands at item 1, yet 2 is stored: the box decides
        // before the list does.
        EXPECT_EQ(bed.Global().GetNumber("TFTP Server Start Option"), c.after);
    }
}

TEST(GlobalTftpPage, FoldersLogFileAndRestrictionAreStoredAsTyped)
{
    GlobalOptionsBed bed(kHalyardAlone);
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kTftpPath);
        // The folder does not exist and holds a tilde and a code, none of which may be resolved or
        // refused on the way to the config.
        Type(Widget<QLineEdit>(dialog, "peditUploadTo"), "~/no such folder/%H");
        // The blanks at both ends are part of the test: a trimmed path would fail below.
        Type(Widget<QLineEdit>(dialog, "peditDownloadFrom"), " /nowhere ");
        // Text that a shell would run is kept here character by character, like any other file
        // name.
        Type(Widget<QLineEdit>(dialog, "peditTftpLogFile"), "$(touch /tmp/x).log");
        Click(Widget<QCheckBox>(dialog, "pchkUseSessionIP"));
        MessageBoxWatch watch(kOk);
        PressOk(dialog);
        Settle();
        // Checked inside the lambda, because the watch ends with it.
        EXPECT_TRUE(watch.all().empty()) << "nothing is checked";
    });
    // Compared after a save and a read back, so the blanks and special characters have to survive
    // the settings file too.
    auto back = (bed.SaveAndRead(), bed.ReadBack(bed.Product()));
    EXPECT_EQ(Stored(*back, "TFTP Server Upload Directory"), "~/no such folder/%H");
    EXPECT_EQ(Stored(*back, "TFTP Server Download Directory"), " /nowhere ");
    EXPECT_EQ(Stored(*back, "Tftp Log File"), "$(touch /tmp/x).log");
    EXPECT_TRUE(back->GetFlag("Restrict Connections To TFTP Server"));
    // This test sets neither the port nor the start option, so these are the values that an OK
    // stores for widgets left alone.
    EXPECT_EQ(back->GetNumber("Tftp Server Port"), 69);
    EXPECT_EQ(back->GetNumber("TFTP Server Start Option"), 2);
}

TEST(GlobalTftpPage, TheChoosersAreTitledAndTheLogOneSavesTftpLog)
{
    GlobalOptionsBed bed(kHalyardAlone);
    TempDir scratch("tftp-page");
    // One chooser's state as it opened, copied because the chooser is gone by the time it is
    // checked.
    struct Seen {
        std::string title;
        bool save = false;
        QStringList filters;
        QStringList selected;
    };
    std::vector<Seen> seen;
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kTftpPath);
        // One watch serves all three choosers, so seen fills in the order of the clicks: upload,
        // download, log file.
        ModalWatch watch([&](QDialog* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (!chooser)
                return;
            Seen s;
            s.title = chooser->windowTitle().toStdString();
            s.save = chooser->acceptMode() == QFileDialog::AcceptSave;
            s.filters = chooser->nameFilters();
            // Has to be read before selectFile below, which would replace the name the chooser
            // proposes.
            s.selected = chooser->selectedFiles();
            seen.push_back(s);
            // The two folder choosers are given the scratch folder and the saving one a file in
            // it, which is what the edits must show afterwards.
            if (s.save)
                chooser->selectFile(QString::fromStdString(scratch.File("server.log")));
            else
                chooser->selectFile(QString::fromStdString(scratch.path()));
            modal->accept();
        });
        // Each click returns only after its chooser has been answered, so the edits can be checked
        // straight after the three clicks.
        Widget<QToolButton>(dialog, "pbtnUploadTo")->click();
        Widget<QToolButton>(dialog, "pbtnDownloadFrom")->click();
        Widget<QToolButton>(dialog, "pbtnBrowseTftpLogFile")->click();
        EXPECT_EQ(Widget<QLineEdit>(dialog, "peditUploadTo")->text().toStdString(), scratch.path());
        EXPECT_EQ(Widget<QLineEdit>(dialog, "peditDownloadFrom")->text().toStdString(), scratch.path());
        EXPECT_EQ(Widget<QLineEdit>(dialog, "peditTftpLogFile")->text().toStdString(), scratch.File("server.log"));
    });
    // Asserted because the entries are read by index from here on.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Select a folder to be used as the TFTP upload directory:");
    EXPECT_EQ(seen[1].title, "Select a folder to be used as the TFTP download directory:");
    EXPECT_FALSE(seen[0].save);
    EXPECT_EQ(seen[2].title, "Select Tftp Log File:");
    EXPECT_TRUE(seen[2].save);
    // The chooser's form of "Tftp Log Files (*.log)|*.log|All Files (*.*)|*.*||".
    EXPECT_EQ(seen[2].filters, (QStringList{"Tftp Log Files (*.log)", "All Files (*)"}));
    ASSERT_EQ(seen[2].selected.size(), 1);
    // Only the end of the path is compared, as this test does not fix the folder the chooser
    // starts in.
    EXPECT_TRUE(seen[2].selected[0].endsWith("/tftp.log")) << seen[2].selected[0].toStdString();
}

TEST(GlobalTftpPage, ARestartWarningFollowsOkOnAChangeWhenAsked)
{
    // What counts is the value at OK, not whether something was typed: 1069 followed by 69 is back
    // at the value shown first and gives no warning. A real change gives none either when it is
    // cancelled or when the warning is not asked for.
    struct {
        const char* name;
        bool warn;
        const char* port;   // null: left as shown
        const char* back;   // typed after the port, before leaving
        bool ok;
        bool warned;
    } cases[] = {
        {"changed then OK", true, "1069", nullptr, true, true},
        {"changed then Cancel", true, "1069", nullptr, false, false},
        {"OK without a change", true, nullptr, nullptr, true, false},
        {"changed and changed back", true, "1069", "69", true, false},
        {"changed without the warning", false, "1069", nullptr, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(kHalyardAlone);
        GlobalOptionsArgs args = ClientArgs(bed.Product());
        args.tftpWarning = c.warn;
        std::vector<SeenBox> boxes;
        {
            // Made before the dialog runs and kept until after it, since the warning comes once
            // the dialog has closed. It holds two answers although at most one box is expected,
            // and the count below would tell of a second.
            MessageBoxWatch watch(std::vector<QMessageBox::StandardButton>{kOk, kOk});
            RunGlobalDialog(bed.Global(), args, [&](GlobalOptionsDialog& dialog) {
                Select(dialog, kTftpPath);
                auto* port = Widget<QLineEdit>(dialog, "peditTftpServerPort");
                if (c.port)
                    Type(port, c.port);
                if (c.back)
                    Type(port, c.back);
                // Another page is shown before the dialog is closed, so the warning cannot depend
                // on the TFTP page being the current one.
                Select(dialog, kAdvancedPath);
                if (c.ok)
                    PressOk(dialog);
                else
                    PressCancel(dialog);
            });
            // Run after the dialog and before the boxes are read, still within the life of the
            // watch.
            Settle();
            boxes = watch.all();
        }
        // Rows without a warning must show no box at all and stop here, as the checks below read
        // the first one.
        if (!c.warned) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].code, 0x6138004Du);
        EXPECT_EQ(BoxText(boxes[0]), "The change to the TFTP Server will take effect the next time it starts.");
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].parent, nullptr) << "no parent: the dialog has gone";
    }
}

}  // namespace
