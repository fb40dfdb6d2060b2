// The X/Y/Zmodem page: the two folder entries checked only when changed
// (questions, answers and what is stored), the choosers' titles, the packet
// size and Zmodem switch as stored, and a new session's default folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "config/path_variables.h"
#include "support/temp_dir.h"
#include "options/session_options/modem_transfer_page.h"
#include "options/session_options/session_options_support.h"
#include "options/session_options/session_page_shots.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

const auto kYes = QMessageBox::Yes;
const auto kNo = QMessageBox::No;
const auto kOk = QMessageBox::Ok;

// Replaces every occurrence, going on after the inserted text so that a replacement containing the
// searched text is not expanded again. The searched text must not be empty, since an empty string
// matches at every position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One row of the folder table. Paths are written with placeholders because the configuration
// folder differs with each bed and is known only once the row runs.
struct FolderCase {
    const char* name;
    // Null and "" differ: null leaves the field untouched, while "" clears it and counts as a
    // change.
    const char* typed;     // null: left as stored; "<s>" the scratch folder, "<c>" the configuration folder
    std::vector<QMessageBox::StandardButton> answers;
    // Compared as a whole and in order, so an empty list means that no box may appear.
    std::vector<uint32_t> codes;
    bool accepted;
    // Read only for accepted rows; a refused row is checked against the value stored beforehand.
    const char* stored;    // "<cwd>" the working folder
    // Empty when there is nothing to check. It must not be null, as its first character is read
    // without a test.
    const char* made;      // a folder that must exist afterwards, 0700 when inside the configuration
};

// Puts each row through both fields: store a missing folder, type the new text, let UpdateData ask
// its questions, then compare the boxes, the result and the stored value.
TEST(ModemPage, FolderEntries)
{
    twtest::TempDir scratch("modem");
    // Exists beforehand, so the relative rows raise only the question about the relative path and
    // not the one about a missing folder.
    mkdir((scratch.path() + "/downloads").c_str(), 0755);
    scratch.Write("plain.txt", "a file\n");
    setenv("TW_MODEM_SCRATCH", scratch.path().c_str(), 1);
    char buffer[4096];
    std::string oldCwd = getcwd(buffer, sizeof buffer);
    ASSERT_EQ(0, chdir(scratch.path().c_str()));
    // Read back and not taken from the scratch path, because getcwd returns a path with symbolic
    // links resolved and the two texts may differ.
    std::string cwd = getcwd(buffer, sizeof buffer);
    // For example, "downloads" answered Yes is stored as the working folder plus "/downloads",
    // while No keeps the bare word; both are accepted. In the /proc row, Yes to the first question
    // leads to a second box, and the page then refuses.
    const FolderCase cases[] = {
        {"stored and gone, unchanged", nullptr, {}, {}, true, "<s>/gone", ""},
        {"relative, Yes", "downloads", {kYes}, {0x613800D4}, true, "<cwd>/downloads", ""},
        {"relative, No", "downloads", {kNo}, {0x613800D4}, true, "downloads", ""},
        {"missing, made", "<c>/in/a/b", {kYes}, {0x613800D6}, true, "<c>/in/a/b", "<c>/in/a/b"},
        {"missing, kept", "<s>/not/there", {kNo}, {0x613800D6}, true, "<s>/not/there", ""},
        {"a regular file", "<s>/plain.txt", {kOk}, {0xE1380014}, false, "", ""},
        {"cannot be made", "/proc/tw-no/such", {kYes, kOk}, {0x613800D6, 0x613800D7}, false, "", ""},
        {"empty", "", {}, {}, true, "", ""},
        {"a path variable, stored as typed", "%TW_MODEM_SCRATCH%/downloads", {}, {}, true,
         "%TW_MODEM_SCRATCH%/downloads", ""},
    };
    for (const char* edit : {"peditUploadDirectory", "peditDownloadDirectory"}) {
        for (const FolderCase& c : cases) {
            SCOPED_TRACE(std::string(edit) + ": " + c.name);
            // A new bed for every row: the folder made for the upload field must not already be
            // there when the same row runs for the download field, or its question would not be
            // asked.
            SessionOptionsBed bed(true);
            auto fill = [&](const std::string& text) {
                return Replaced(Replaced(Replaced(text, "<s>", scratch.path()), "<c>", bed.folder.Path()), "<cwd>",
                                cwd);
            };
            bool upload = std::string(edit) == "peditUploadDirectory";
            std::string gone = fill("<s>/gone");
            auto session = bed.StoreTerminal("modem", "SSH2", [&](TerminalConfig& t) {
                // Both settings point to a missing folder, though a row edits one at most. A page
                // that also checked the untouched field would ask about it, and the extra code
                // would fail the comparison.
                t.m_uploadDirectory.SetValue(gone.c_str());
                t.m_downloadDirectory.SetValue(gone.c_str());
            });
            SessionXModemZModemPage page(session.Get());
            page.show();
            auto* field = Widget<QLineEdit>(page, edit);
            if (c.typed)
                field->setText(QString::fromStdString(fill(c.typed)));
            // Must be in place before UpdateData, which does not return until its message boxes
            // have been answered.
            twtest::MessageBoxWatch watch(c.answers);
            bool accepted = page.UpdateData();
            twtest::Settle();
            std::vector<uint32_t> codes;
            for (const twtest::SeenBox& box : watch.all())
                codes.push_back(box.code);
            EXPECT_EQ(codes, c.codes);
            EXPECT_EQ(accepted, c.accepted);
            TerminalConfig& t = session->GetTerminalConfig();
            VProfileString& key = upload ? t.m_uploadDirectory : t.m_downloadDirectory;
            if (c.accepted) {
                EXPECT_EQ(std::string(key.GetValue().GetString()), fill(c.stored));
            } else {
                // A refused entry must leave the focus in the field at fault. Asking the page for
                // its focus widget works even when its window is not the active one.
                EXPECT_EQ(page.focusWidget(), field);
                EXPECT_EQ(std::string(key.GetValue().GetString()), gone) << "nothing written";
            }
            if (*c.made) {
                struct stat status;
                ASSERT_EQ(0, stat(fill(c.made).c_str(), &status));
                // The mask drops the file-type bits. 0700 gives access to the owner alone.
                EXPECT_EQ(status.st_mode & 0777, 0700u);
            }
        }
    }
    // The working folder belongs to the whole process, so later tests would otherwise start in the
    // scratch folder.
    ASSERT_EQ(0, chdir(oldCwd.c_str()));
}

TEST(ModemPage, BrowseTitlesTheChooser)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("modem", "SSH2");
    SessionXModemZModemPage page(session.Get());
    std::vector<std::string> titles;
    // A chooser blocks the click that opened it, so the watch notes its title and rejects it,
    // which lets the click return.
    twtest::ModalWatch watch([&](QDialog* modal) {
        titles.push_back(modal->windowTitle().toStdString());
        modal->reject();
    });
    Widget<QToolButton>(page, "pbtnBrowseUpload")->click();
    Widget<QToolButton>(page, "pbtnBrowseDownload")->click();
    EXPECT_EQ(titles, (std::vector<std::string>{"Select a folder to be used as the upload directory:",
                                                "Select a folder to be used as the download directory:"}));

    // A text that does not expand opens no chooser.
    titles.clear();
    Widget<QLineEdit>(page, "peditUploadDirectory")->setText("/tmp/%Q");
    // The first watch is still active and may record this message box as well. That is why the
    // check below accepts a non-empty list, provided the chooser's title is not first in it.
    twtest::MessageBoxWatch boxes(kOk);
    Widget<QToolButton>(page, "pbtnBrowseUpload")->click();
    twtest::Settle();
    EXPECT_TRUE(titles.empty() || titles.front() != "Select a folder to be used as the upload directory:");
    EXPECT_EQ(Widget<QLineEdit>(page, "peditUploadDirectory")->text().toStdString(), "/tmp/%Q");
}

TEST(ModemPage, PacketSizeAndZmodem)
{
    struct Case {
        int32_t stored;
        bool shown128, shown1024;
        int32_t written;
    };
    // 0 and 1 come back as they were stored. The 7 matches neither button, so none is checked, and
    // the page then writes 0.
    for (Case c : {Case{0, true, false, 0}, Case{1, false, true, 1}, Case{7, false, false, 0}}) {
        SessionOptionsBed bed(true);
        auto session =
            bed.StoreTerminal("modem", "SSH2", [&](TerminalConfig& t) { t.m_xmodemPacketSize.SetValue(c.stored); });
        SessionXModemZModemPage page(session.Get());
        EXPECT_EQ(Widget<QRadioButton>(page, "pradio128Bytes")->isChecked(), c.shown128) << c.stored;
        EXPECT_EQ(Widget<QRadioButton>(page, "pradio1024Bytes")->isChecked(), c.shown1024) << c.stored;
        ASSERT_TRUE(page.UpdateData());
        EXPECT_EQ(session->GetTerminalConfig().m_xmodemPacketSize.GetValue(), c.written) << c.stored;
    }
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("modem", "SSH2");
    {
        // The block ends this page's life before the session is saved and loaded again, so the
        // second page can take its state only from what was stored.
        SessionXModemZModemPage page(session.Get());
        EXPECT_FALSE(Widget<QCheckBox>(page, "pchkDisableZmodem")->isChecked());
        Widget<QCheckBox>(page, "pchkDisableZmodem")->click();
        ASSERT_TRUE(page.UpdateData());
    }
    bed.Save(*session);
    EXPECT_NE(bed.Ini("modem").find("D:\"Disable ZModem\"=00000001"), std::string::npos) << bed.Ini("modem");
    auto again = bed.Load("modem");
    SessionXModemZModemPage page(again.Get());
    EXPECT_TRUE(Widget<QCheckBox>(page, "pchkDisableZmodem")->isChecked());
}

TEST(ModemPage, NewSessionShowsTheDefaultFolders)
{
    SessionOptionsBed bed(true);
    struct Case {
        const char* name;
        std::string userData;
        std::string upload, download;
    };
    std::string config = bed.folder.Path();
    // With no personal-data folder, each direction gets its own subfolder of the configuration
    // folder. With one set, both fields show that folder itself, with nothing appended.
    const Case cases[] = {
        {"configuration folder", "", config + "/upload", config + "/download"},
        {"personal-data folder", "/home/someone/data", "/home/someone/data", "/home/someone/data"},
    };
    for (const Case& c : cases) {
        // Both variables are set before the session is loaded and the page built, so the defaults
        // are worked out from this row's values.
        SetConfigPathVariable(config.c_str());
        SetUserDataPathVariable(c.userData.c_str());
        VUnknownPointer<SessionConfig> session(bed.Load("Default"));
        ASSERT_TRUE(session);
        SessionXModemZModemPage page(session.Get());
        EXPECT_EQ(Widget<QLineEdit>(page, "peditUploadDirectory")->text().toStdString(), c.upload) << c.name;
        EXPECT_EQ(Widget<QLineEdit>(page, "peditDownloadDirectory")->text().toStdString(), c.download) << c.name;
    }
    // These settings outlive the test, so they are cleared for whatever runs next in the process.
    SetConfigPathVariable("");
    SetUserDataPathVariable("");
}

// Run in a child process on the Xvfb display by the test below.
TEST(ModemScreen, DISABLED_Shots)
{
    SessionOptionsBed bed(true);
    // The value 1 makes the picture show the 1024-byte button selected.
    auto session = bed.StoreTerminal("modem", "SSH2", [](TerminalConfig& t) { t.m_xmodemPacketSize.SetValue(1); });
    twtest::ShootSessionPage(bed, *session, {"Terminal", "X/Y/Zmodem"}, "modem_transfers");
}

TEST(ModemScreen, ScreenshotsUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("ModemScreen.DISABLED_Shots", {"modem_transfers"});
}

}  // namespace
