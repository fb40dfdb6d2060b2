// The Xmodem, Ymodem and Kermit commands of a local-shell session: the
// lrzsz or ckermit program typed at the shell is the other end, and the
// file arrives identical; the shell takes typing again afterwards.
#include "halyard/transfers/session_transfer_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/fsuid.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

#include "config/model/global_config.h"
#include "foundation/reports/message_box.h"
#include "halyard/streams/term_stream.h"
#include "halyard/transfers/kermit_transfer.h"
#include "halyard/transfers/transfer_file_list_dialog.h"
#include "halyard/transfers/session_transfer.h"
#include "halyard/transfers/xymodem_transfer.h"
#include "session/session_bed.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string g_home;

struct ShellCase {
    const char* name;
    const char* program;
    // Typed in the home folder; "sent.bin" is there, "in/" is empty.
    const char* command;
    size_t size;
    // Starts our end; `home` is the home folder.
    std::function<bool(Halyard::TermSession*, const std::string& home)> start;
    // Where the copy lands, under the home folder.
    const char* copy;
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

const char* kKermitInit = "set carrier-watch off\nset delay 0\nset file names literal\nset file type binary\n";

// A local-shell session whose home is a fresh folder with "down" and "in".
class ShellSessionBed : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The choosers and the upload list dialog need widgets.
        static int argc = 1;
        static char name[] = "session_transfer_commands_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        g_home = home.path();
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = g_home;
            return true;
        });
        mkdir(home.File("down").c_str(), 0700);
        mkdir(home.File("in").c_str(), 0700);
        std::ofstream(home.File("kermit.ini")) << kKermitInit;
        config = twtest::NewSessionConfig("Local Shell");
        config->GetTerminalConfig().m_downloadDirectory.SetValue(VString(home.File("down").c_str()));
        session = new twtest::BedSession(config.Get());
        VReportMessageParams report;
        ASSERT_TRUE(session->Connect(report)) << report.GetText();
        ASSERT_TRUE(session->WaitState(Halyard::kStateConnected)) << session->ScreenText();
    }
    void TearDown() override
    {
        if (session)
            twtest::EndSession(session);
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    void Type(const std::string& text)
    {
        std::wstring wide(text.begin(), text.end());
        session->SendText(wide.c_str(), static_cast<int>(wide.size()));
    }

    twtest::TempDir home{"tw-transfer-home"};
    VUnknownPointer<SessionConfig> config;
    twtest::BedSession* session = nullptr;
};

class SessionTransferTest : public ShellSessionBed, public testing::WithParamInterface<ShellCase> {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram(GetParam().program))
            TW_SKIP_WITHOUT_PEER(std::string(GetParam().program) + " is not installed");
        ShellSessionBed::SetUp();
    }
};

TEST_P(SessionTransferTest, TheFileArrivesIdentical)
{
    const ShellCase& c = GetParam();
    std::mt19937 rng(11);
    std::string bytes(c.size, '\0');
    for (char& ch : bytes)
        ch = static_cast<char>(rng());
    std::ofstream(home.File("sent.bin"), std::ios::binary) << bytes;
    Type("cd " + g_home + " && " + c.command + "; echo done-$?\r");
    // The program at the shell is running (its terminal raw) before our end speaks.
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::ShellProgramIsRaw(c.program); }, 120000))
        << c.program << " never ran with its terminal raw\n" << session->ScreenText();
    VUnknownPointer<Halyard::TermStream> stream = session->GetStream();
    ASSERT_TRUE(stream);
    ASSERT_FALSE(stream->IsBinaryMode());
    ASSERT_TRUE(c.start(session, g_home)) << session->ScreenText();
    EXPECT_TRUE(stream->IsBinaryMode()) << "the transfer runs over a transparent line";
    // rx and rb wait ten seconds between their own retries: a loaded machine
    // needs several.
    bool done = session->WaitScreen("done-0", 180000);
    auto* xy = dynamic_cast<Halyard::SessionTransfer<Halyard::XYModemTransfer>*>(session->GetFileTransfer());
    ASSERT_TRUE(done) << session->ScreenText() << (xy ? int(xy->Get().GetState()) : -1);
    EXPECT_TRUE(ReadAll(home.File(c.copy)) == bytes) << ReadAll(home.File(c.copy)).size() << " bytes arrived";
    EXPECT_TRUE(twtest::PumpUntil([&] { return session->GetFileTransfer() == nullptr; }, 5000));
    EXPECT_FALSE(stream->IsBinaryMode()) << "the line's mode is given back";
    // Typed lines reach the shell again. Now and then sb quits without
    // restoring the line's modes (raw: no canonical input, no CR to NL, no
    // echo) and the shell keeps them, so the line ends in NL, which the
    // shell reads in either mode.
    Type("echo back-$((2*3))\n");
    EXPECT_TRUE(session->WaitScreen("back-6")) << session->ScreenText();
}

using Halyard::TermSession;

// Xmodem sizes are whole 1 KiB blocks: the protocol pads the last block.
const ShellCase kCases[] = {
    {"XmodemFromSx", "sx", "sx sent.bin", 65536,
     [](TermSession* s, const std::string& h) { return Halyard::StartXmodemReceive(s, h + "/down/x.bin"); },
     "down/x.bin"},
    {"XmodemToRx", "rx", "cd in && rx x.bin", 65536,
     [](TermSession* s, const std::string& h) { return Halyard::StartXmodemSend(s, h + "/sent.bin"); }, "in/x.bin"},
    {"YmodemFromSb", "sb", "sb sent.bin", 100001,
     [](TermSession* s, const std::string&) { return Halyard::StartYmodemReceive(s); }, "down/sent.bin"},
    {"YmodemToRb", "rb", "cd in && rb", 100001,
     [](TermSession* s, const std::string& h) { return Halyard::StartYmodemSend(s, {h + "/sent.bin"}); },
     "in/sent.bin"},
    {"KermitFromKermitSend", "kermit", "kermit -y kermit.ini -i -s sent.bin", 100001,
     [](TermSession* s, const std::string&) { return Halyard::StartKermitReceive(s); }, "down/sent.bin"},
    {"KermitToKermitReceive", "kermit", "cd in && kermit -y ../kermit.ini -i -r", 100001,
     [](TermSession* s, const std::string& h) { return Halyard::StartKermitSend(s, {h + "/sent.bin"}); },
     "in/sent.bin"},
};

INSTANTIATE_TEST_SUITE_P(Shell, SessionTransferTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.name); });

// Answers the next modal dialog of type T once, as a user would.
template <class T>
class Answer {
public:
    explicit Answer(std::function<void(T*)> act)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || m_answered)
                return;
            m_answered = true;
            act(dialog);
        });
        m_timer.start(30);
    }
    bool Answered() const { return m_answered; }

private:
    QTimer m_timer;
    bool m_answered = false;
};

void EnterName(QFileDialog* dialog, const std::string& name)
{
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit, QString::fromStdString(name));
    QTest::keyClick(edit, Qt::Key_Return);
}

class SessionChooserTest : public ShellSessionBed {
protected:
    void TearDown() override
    {
        if (session && session->GetFileTransfer())
            session->GetFileTransfer()->Abort();
        ShellSessionBed::TearDown();
    }
};

TEST_F(SessionChooserTest, TheXmodemReceiveChooserStartsInTheDownloadFolder)
{
    std::string title, folder;
    Answer<QFileDialog> answer([&](QFileDialog* dialog) {
        title = dialog->windowTitle().toStdString();
        folder = dialog->directory().absolutePath().toStdString();
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept).toStdString(), "Receive");
        EnterName(dialog, "x.bin");
    });
    ASSERT_TRUE(Halyard::ReceiveXmodemWithDialog(session));
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(title, "Specify Filename to Receive using Xmodem");
    EXPECT_EQ(folder, home.File("down"));
    // The receiver runs and has made the chosen file.
    auto* xy = dynamic_cast<Halyard::SessionTransfer<Halyard::XYModemTransfer>*>(session->GetFileTransfer());
    ASSERT_TRUE(xy);
    EXPECT_EQ(xy->Get().GetState(), Halyard::XYModemTransfer::StartingWithCrc);
    EXPECT_EQ(access(home.File("down/x.bin").c_str(), F_OK), 0);
}

TEST_F(SessionChooserTest, TheXmodemSendChooserStartsInTheUploadFolderAndAMissingFileStartsNothing)
{
    std::ofstream(home.File("in/up.bin")) << "up";
    config->GetTerminalConfig().m_uploadDirectory.SetValue(VString(home.File("in").c_str()));
    std::string title, folder;
    Answer<QFileDialog> answer([&](QFileDialog* dialog) {
        title = dialog->windowTitle().toStdString();
        folder = dialog->directory().absolutePath().toStdString();
        EnterName(dialog, "up.bin");
    });
    ASSERT_TRUE(Halyard::SendXmodemWithDialog(session));
    EXPECT_EQ(title, "Select File to Send using Xmodem");
    EXPECT_EQ(folder, home.File("in"));
    auto* xy = dynamic_cast<Halyard::SessionTransfer<Halyard::XYModemTransfer>*>(session->GetFileTransfer());
    ASSERT_TRUE(xy);
    EXPECT_EQ(xy->Get().GetState(), Halyard::XYModemTransfer::WaitingForReceiver);
    session->GetFileTransfer()->Abort();
    twtest::PumpUntil([&] { return session->GetFileTransfer() == nullptr; }, 2000);
    // Nothing starts for a file that is not there.
    EXPECT_EQ(Halyard::SendFileXmodem(session, home.File("in/gone.bin")), 1);
    EXPECT_EQ(session->GetFileTransfer(), nullptr);
}

// The boxes shown, answered OK. The first one also gives the thread its own
// filesystem identity back.
std::vector<std::string> g_boxes;
int g_restoreFsuid = -1;

int KeepBox(const char* text, unsigned, const char*)
{
    if (g_restoreFsuid >= 0)
        setfsuid(static_cast<uid_t>(g_restoreFsuid));
    g_restoreFsuid = -1;
    g_boxes.push_back(text);
    return kMessageBoxAnswerOk;
}

// A file the user may not read: nothing starts and the box says why. Root
// reads every file, so the send runs with the filesystem identity of the
// unprivileged "nobody" (this thread only), as such a user's would.
TEST_F(SessionChooserTest, AFileTheUserCannotReadStartsNothingAndSaysPermissionDenied)
{
    std::string locked = home.File("in/locked.bin");
    std::ofstream(locked) << "secret";
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // The folders let anyone through: the file alone refuses.
    chmod(home.path().c_str(), 0755);
    chmod(home.File("in").c_str(), 0755);
    config->GetTerminalConfig().m_uploadDirectory.SetValue(VString(home.File("in").c_str()));
    g_boxes.clear();
    MessageBoxHandler previous = SetMessageBoxHandler(&KeepBox);
    Answer<QFileDialog> answer([&](QFileDialog* dialog) {
        EnterName(dialog, "locked.bin");
        if (geteuid() == 0)
            g_restoreFsuid = setfsuid(65534);
    });
    EXPECT_FALSE(Halyard::SendXmodemWithDialog(session));
    if (g_restoreFsuid >= 0)
        setfsuid(static_cast<uid_t>(g_restoreFsuid));
    g_restoreFsuid = -1;
    SetMessageBoxHandler(previous);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Permission denied for file " + locked + "."});
    EXPECT_EQ(session->GetFileTransfer(), nullptr);
    // Readable again, the same file starts the send.
    chmod(locked.c_str(), 0600);
    EXPECT_EQ(Halyard::SendFileXmodem(session, locked), 0);
    EXPECT_NE(session->GetFileTransfer(), nullptr);
}

TEST_F(SessionChooserTest, TheKermitSendDialogKeepsItsAsciiChoiceAndSendsTheSessionsList)
{
    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("Kermit Upload ASCII", false);
    std::ofstream(home.File("in/a.txt")) << "a\n";
    config->GetTerminalConfig().m_uploadDirectory.SetValue(VString(home.File("in").c_str()));
    Answer<Halyard::TransferFileListDialog> answer([&](Halyard::TransferFileListDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Select Files to Send using Kermit");
        EnterName(dialog, "a.txt");
        QTest::mouseClick(dialog->findChild<QCheckBox*>("pchkUploadAscii"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("pbuttonsOkCancel")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    ASSERT_TRUE(Halyard::SendKermitWithDialog(session));
    EXPECT_TRUE(global->GetFlag("Kermit Upload ASCII"));
    global->SetFlag("Kermit Upload ASCII", false);
    EXPECT_EQ(session->UploadList(), std::deque<std::string>{home.File("in/a.txt")});
    // No Kermit answers: the user cancels, and the unsent file stays listed.
    session->GetFileTransfer()->Abort();
    EXPECT_TRUE(twtest::PumpUntil([&] { return session->GetFileTransfer() == nullptr || session->GetFileTransfer()->IsFinished(); }, 5000));
    EXPECT_EQ(session->UploadList(), std::deque<std::string>{home.File("in/a.txt")});
}

}  // namespace
