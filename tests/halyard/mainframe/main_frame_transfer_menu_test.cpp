// The Transfer menu's receives and the Zmodem upload list on a local shell
// tab, chosen with the mouse: lrzsz and C-Kermit at the shell are the
// other ends, the file dialogs are the real ones, typed into.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/model/terminal_config.h"
#include "halyard/session/term_session.h"
#include "halyard/transfers/zmodem_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/modal_answers.h"
#include "mainframe/window_bed.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

using twtest::RandomBytes;

struct TransferWindow : WindowBed {
    // Clicks the Transfer menu open and the entry, as a user does.
    void Choose(const char* action) { ChooseFromMenus(window, {"menuTransfer"}, action); }
    bool Connect(const char* name)
    {
        if (!Open(name))
            return false;
        TerminalConfig& terminal = Session()->Terminal();
        terminal.m_downloadDirectory.SetValue(VString(down.c_str()));
        terminal.m_uploadDirectory.SetValue(VString(dir.path().c_str()));
        return PumpUntil([&] { return Session()->IsConnected(); }, 10000) &&
               PumpUntil([&] { return Screen().find_first_of("#$") != std::string::npos; }, 10000);
    }
    twtest::TempDir dir{"tw-transfer-menu"};
    std::string down = dir.File("down");
};

using twtest::ModalAnswers;

void TypeFileName(QWidget* dialog, const std::string& path) { ModalAnswers::TypeFileName(dialog, path); }

class MainFrameTransferMenu : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"sx", "sb", "rz", "kermit"})
            if (!twtest::HaveProgram(program))
                TW_SKIP_WITHOUT_PEER(program << " is not installed (lrzsz, ckermit)");
        // As the program does at start-up.
        Halyard::InstallZmodemEngine();
        bed.reset(new TransferWindow);
        mkdir(bed->down.c_str(), 0700);
        ASSERT_TRUE(bed->Connect("transfers"));
    }
    std::unique_ptr<TransferWindow> bed;
};

// Receive ASCII is a toggle: the save dialog cancelled leaves it off; a
// file chosen captures what the host shows, checked until chosen again,
// which closes the capture without asking.
TEST_F(MainFrameTransferMenu, ReceiveAsciiCapturesUntilChosenAgain)
{
    std::string capture = bed->dir.File("capture.txt");
    QAction* toggle = bed->Action("actionTransferReceiveAscii");
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* dialog) { twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Cancel); });
    answers.Then([&](QWidget* dialog) {
        bed->Shot("transfer_menu_capture_dialog");
        dialog->grab().save(QString::fromStdString(ShotFolder() + "/transfer_menu_capture_save.png"), "PNG");
        TypeFileName(dialog, capture);
    });
    bed->Choose("actionTransferReceiveAscii");
    ASSERT_TRUE(PumpUntil([&] { return answers.Seen().size() == 1; }, 60000));
    PumpFor(100);
    EXPECT_FALSE(bed->Session()->IsCapturing());
    EXPECT_FALSE(toggle->isChecked()) << "a cancelled dialog starts no capture";

    bed->Choose("actionTransferReceiveAscii");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done() && bed->Session()->IsCapturing(); }, 60000));
    EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"Specify Filename to Receive as ASCII",
                                                        "Specify Filename to Receive as ASCII"}));
    EXPECT_TRUE(toggle->isChecked());
    bed->Type("printf 'cap-%d\\n' $((6*7))");
    ASSERT_TRUE(bed->Shows("cap-42"));
    PumpFor(200);
    bed->Choose("actionTransferReceiveAscii");
    EXPECT_FALSE(bed->Session()->IsCapturing());
    EXPECT_FALSE(toggle->isChecked());
    bed->Type("echo after-$((1+1))");
    ASSERT_TRUE(bed->Shows("after-2"));
    std::string text = twtest::ReadFileContents(capture);
    EXPECT_NE(text.find("cap-42\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("after-2"), std::string::npos) << text;
}

// The host's sender started first, then the menu's receive: Xmodem asks
// for the file to write; Ymodem and Kermit write into the download folder
// under the name the sender gives.
TEST_F(MainFrameTransferMenu, EachReceiveTakesTheHostsFile)
{
    struct Case {
        const char* name;
        const char* sender;   // the host's command, given the file's name
        const char* action;
        bool asks;            // a save dialog names the file
        const char* landed;   // its name in the download folder
    };
    // C-Kermit sends names in its converted (upper case) form.
    const Case cases[] = {
        {"xmodem", "sx ", "actionTransferReceiveXmodem", true, "chosen.bin"},
        {"ymodem", "sb ", "actionTransferReceiveYmodem", false, "ymodem.bin"},
        {"kermit", "kermit -i -s ", "actionTransferReceiveKermit", false, "KERMIT.BIN"},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = std::string(c.name) + ".bin";
        // Xmodem pads its last block: a whole number of blocks arrives unchanged.
        std::string bytes = RandomBytes(c.asks ? 64 * 128 : 50001, seed++);
        bed->dir.Write(name, bytes);
        std::string landed = bed->down + "/" + c.landed;
        twtest::ModalAnswers answers;
        std::string title;
        if (c.asks)
            answers.Then([&](QWidget* dialog) {
                title = dialog->windowTitle().toStdString();
                TypeFileName(dialog, landed);
            });
        bed->Type("cd " + bed->dir.path() + " && " + c.sender + name + "; echo sent-$?");
        // The sender's terminal is raw before our end speaks.
        const std::string program = std::string(c.sender).substr(0, std::string(c.sender).find(' '));
        ASSERT_TRUE(PumpUntil([&] { return twtest::ShellProgramIsRaw(program); }, 120000)) << bed->Screen();
        bed->Choose(c.action);
        ASSERT_TRUE(bed->Shows("sent-0", 60000)) << bed->Screen();
        EXPECT_TRUE(answers.Done());
        if (c.asks) {
            EXPECT_EQ(title, "Specify Filename to Receive using Xmodem");
        }
        ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(landed) == bytes; }, 60000))
            << landed << ": " << twtest::RunProcess({"ls", "-la", bed->down}).output;
        EXPECT_TRUE(PumpUntil([&] { return bed->Session()->CanStartFileTransfer(); }, 60000));
        bed->Type("clear");
        PumpFor(200);
    }
}

// The upload list's dialog over the upload folder, for each send that
// asks for several files: the files added there reach the host's receiver,
// which Zmodem's Start Upload starts itself, and the list is left empty.
TEST_F(MainFrameTransferMenu, TheUploadListDialogSendsItsFiles)
{
    struct Case {
        const char* name;
        const char* receiver;   // started at the host first; empty: the upload starts it
        const char* action;
        const char* title;
        const char* button;     // what closes the dialog; empty: OK
    };
    const Case cases[] = {
        {"zmodem", "", "actionTransferZmodemUploadList", "Select Files to Send using Zmodem", "pbtnStartUpload"},
        {"ymodem", "rb", "actionTransferSendYmodem", "Select Files to Send using Ymodem", ""},
        {"kermit", "kermit -i -r", "actionTransferSendKermit", "Select Files to Send using Kermit", ""},
    };
    // A Kermit receiver may take the names in their converted (upper case) form.
    auto landed = [](const std::string& folder, std::string name) {
        std::string text = twtest::ReadFileContents(folder + "/" + name);
        for (char& ch : name)
            ch = char(toupper(ch));
        return text.empty() ? twtest::ReadFileContents(folder + "/" + name) : text;
    };
    std::string one = RandomBytes(30000, 7), two = RandomBytes(1234, 8);
    bed->dir.Write("one.bin", one);
    bed->dir.Write("two.bin", two);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = bed->dir.File(std::string("in-") + c.name);
        mkdir(in.c_str(), 0700);
        bed->Type("cd " + in + (*c.receiver ? std::string(" && ") + c.receiver : std::string()));
        // A receiver's terminal is raw before our end speaks.
        const std::string receiver = std::string(c.receiver).substr(0, std::string(c.receiver).find(' '));
        if (receiver.empty())
            PumpFor(500);
        else
            ASSERT_TRUE(PumpUntil([&] { return twtest::ShellProgramIsRaw(receiver); }, 120000)) << bed->Screen();
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* dialog) {
            for (const char* file : {"one.bin", "two.bin"})
                TypeFileName(dialog, file);
            PumpFor(100);
            if (!*c.receiver)
                dialog->grab().save(QString::fromStdString(ShotFolder() + "/transfer_menu_upload_list.png"), "PNG");
            QPushButton* close = *c.button ? dialog->findChild<QPushButton*>(c.button) : nullptr;
            if (!*c.button)
                if (auto* buttons = dialog->findChild<QDialogButtonBox*>("pbuttonsOkCancel"))
                    close = buttons->button(QDialogButtonBox::Ok);
            ASSERT_TRUE(close && close->isEnabled());
            QTest::mouseClick(close, Qt::LeftButton);
        });
        bed->Choose(c.action);
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 60000));
        EXPECT_EQ(answers.Seen(), std::vector<std::string>{c.title});
        auto arrived = [&] { return landed(in, "one.bin") == one && landed(in, "two.bin") == two; };
        EXPECT_TRUE(PumpUntil(arrived, 60000)) << bed->Screen() << twtest::RunProcess({"ls", "-la", in}).output;
        EXPECT_TRUE(PumpUntil([&] { return bed->Session()->CanStartFileTransfer(); }, 20000));
        EXPECT_TRUE(bed->Session()->UploadList().empty());
        bed->Type("clear");
        PumpFor(500);
    }
}

}  // namespace
