// The Zmodem engine behind a local-shell session: sz typed at the shell is
// detected, received into the download folder, and the keyboard comes back.
#include "halyard/transfers/zmodem_session.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "config/model/global_config.h"
#include "halyard/session/session_services.h"
#include "halyard/transfers/session_transfer.h"
#include "halyard/transfers/transfer_file_list_dialog.h"
#include "halyard/transfers/zmodem_transfer.h"

#include "mainframe/sshd_session_bed.h"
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

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

class ZmodemSessionTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The upload list dialog needs widgets.
        static int argc = 1;
        static char name[] = "zmodem_session_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        if (!twtest::HaveProgram("sz"))
            TW_SKIP_WITHOUT_PEER("lrzsz (sz) is not installed");
        g_home = home.path();
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = g_home;
            return true;
        });
        Halyard::InstallZmodemEngine();
        mkdir(home.File("down").c_str(), 0700);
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
        Halyard::SetZmodemReceiveFactory(nullptr);
        Halyard::SetSessionLogFactory(nullptr);
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    void Type(const std::wstring& text) { session->SendText(text.c_str(), static_cast<int>(text.size())); }
    // The shell sits in the empty folder "in" of the home folder.
    void EnterInbox()
    {
        mkdir(home.File("in").c_str(), 0700);
        Type(L"cd " + std::wstring(g_home.begin(), g_home.end()) + L"/in && echo in-$((3+4))\r");
        ASSERT_TRUE(session->WaitScreen("in-7")) << session->ScreenText();
    }
    bool Arrived(const std::string& name, const std::string& bytes)
    {
        return twtest::PumpUntil([&] { return !session->GetFileTransfer() && ReadAll(home.File("in/" + name)) == bytes; },
                                 60000);
    }

    twtest::TempDir home{"tw-zmodem-home"};
    VUnknownPointer<SessionConfig> config;
    twtest::BedSession* session = nullptr;
};

TEST_F(ZmodemSessionTest, SzAtTheShellLandsInTheDownloadFolder)
{
    std::mt19937 rng(7);
    std::string bytes(300000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    std::ofstream(home.File("sent.bin"), std::ios::binary) << bytes;
    Type(L"cd " + std::wstring(g_home.begin(), g_home.end()) + L" && sz -b sent.bin; echo done-$?\r");
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->GetFileTransfer() != nullptr; }, 10000)) << session->ScreenText();
    ASSERT_TRUE(session->WaitScreen("done-0", 30000)) << session->ScreenText();
    EXPECT_TRUE(ReadAll(home.File("down/sent.bin")) == bytes);
    EXPECT_EQ(session->GetFileTransfer(), nullptr);
    std::string screen = session->ScreenText();
    EXPECT_NE(screen.find("Starting zmodem transfer.  Press Ctrl+C to cancel."), std::string::npos) << screen;
    EXPECT_NE(screen.find("Transferring sent.bin..."), std::string::npos) << screen;
    EXPECT_NE(screen.find("100%     292 KB"), std::string::npos) << screen;
    // The keyboard reaches the shell again.
    Type(L"echo back-$((2*3))\r");
    EXPECT_TRUE(session->WaitScreen("back-6")) << session->ScreenText();
}

// sz killed in the middle of a file, with its own cancel (SIGTERM) or with
// none (SIGKILL: the shell's lines and prompt follow its cut-off data): the
// receive ends, the screen and the session's log say that the file is cut
// short, how much of it came and where it is, and the shell goes on.
struct KilledCase {
    const char* name;
    int signal;
};

void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.name; }

class ZmodemSenderKilledAtTheShellTest : public ZmodemSessionTest, public testing::WithParamInterface<KilledCase> {};

// Blanks and line ends dropped: a long line wraps on the screen at any blank.
std::string Squeezed(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
    return text;
}

// sz started in `folder` at the session's shell (its big.bin, `size` bytes, there), killed
// with `signal` once part of it has arrived in `down`, the log going to `log`.
void KillSenderMidFile(twtest::BedSession* session, const std::string& folder, const std::string& down, int size,
                       int signal, const std::string& log)
{
    // The shell's child writes its number, then becomes sz.
    const std::wstring in(folder.begin(), folder.end());
    const std::wstring typed = L"cd " + in + L" && sh -c 'echo $$ > sz.pid; exec sz -b big.bin'; echo sz-$?\r";
    session->SendText(typed.c_str(), int(typed.size()));
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->GetFileTransfer() != nullptr; }, 10000))
        << "the transfer started\n" << session->ScreenText();
    const std::string copy = down + "/big.bin";
    struct stat st;
    ASSERT_TRUE(twtest::PumpUntil([&] { return stat(copy.c_str(), &st) == 0 && st.st_size > 200000; }, 30000))
        << "a part of the file arrived\n" << session->ScreenText();
    pid_t sz = static_cast<pid_t>(atoi(twtest::ReadFileContents(folder + "/sz.pid").c_str()));
    ASSERT_GT(sz, 0);
    ASSERT_EQ(kill(sz, signal), 0);
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->GetFileTransfer() == nullptr; }, 40000))
        << "the receive ended\n" << session->ScreenText();
    EXPECT_FALSE(session->IsInputBlocked());
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_LT(st.st_size, size);
    const std::string said = copy + " is incomplete: " + std::to_string(st.st_size) + " of " + std::to_string(size) +
                             " bytes arrived before the transfer ended. The part received is kept.";
    EXPECT_NE(Squeezed(session->ScreenText()).find(Squeezed(said)), std::string::npos) << session->ScreenText();
    // The progress line shows where it stopped.
    const uint64_t kb = static_cast<uint64_t>(st.st_size) >> 10;
    const unsigned percent = static_cast<unsigned>(double(kb) * 100 / double(size >> 10) + 0.5);
    EXPECT_NE(Squeezed(session->ScreenText()).find(std::to_string(percent) + "%" + std::to_string(kb) + "KB"),
              std::string::npos)
        << session->ScreenText();
    // sz killed outright leaves the terminal raw: a newline ends the line
    // either way, and stty gives the shell its terminal back.
    const std::wstring after = L"stty sane; echo after-$((1+1))\n";
    session->SendText(after.c_str(), int(after.size()));
    ASSERT_TRUE(session->WaitScreen("after-2", 20000)) << "the shell ran a typed line\n" << session->ScreenText();
    EXPECT_TRUE(twtest::PumpUntil([&] { return twtest::ReadFileContents(log).find(said) != std::string::npos; }, 10000))
        << "the log holds the report\n" << twtest::ReadFileContents(log);
}

TEST_P(ZmodemSenderKilledAtTheShellTest, TheScreenAndTheLogSayTheFileIsIncompleteAndTheShellGoesOn)
{
    const int size = 40 << 20;
    std::ofstream(home.File("big.bin"), std::ios::binary) << RandomBytes(size, 11);
    Halyard::SetSessionLogFactory(&Halyard::CreateSessionLog);
    const std::string log = home.File("session.log");
    config->GetTerminalConfig().m_logFilename.SetValue(VString(log.c_str()));
    VReportMessageParams report;
    ASSERT_TRUE(session->ToggleLog(false, report)) << report.GetText();
    KillSenderMidFile(session, g_home, home.File("down"), size, GetParam().signal, log);
}

INSTANTIATE_TEST_SUITE_P(Signals, ZmodemSenderKilledAtTheShellTest,
                         testing::Values(KilledCase{"term", SIGTERM}, KilledCase{"kill", SIGKILL}),
                         [](const testing::TestParamInfo<KilledCase>& i) { return std::string(i.param.name); });

// The same over SSH2 to the real sshd: sz runs in the SSH session, as the account's user.
class ZmodemSenderKilledOverSshTest : public testing::TestWithParam<KilledCase> {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("sz"))
            TW_SKIP_WITHOUT_PEER("lrzsz (sz) is not installed");
        TW_START_SSHD_SESSION_OR_SKIP(bed);
        Halyard::InstallZmodemEngine();
        struct passwd* account = getpwnam(bed.sshd.user().c_str());
        ASSERT_NE(account, nullptr);
        remote = std::string(account->pw_dir) + "/tw-zmodem-killed-" + std::to_string(getpid());
        mkdir(remote.c_str(), 0755);
        ASSERT_EQ(chown(remote.c_str(), account->pw_uid, account->pw_gid), 0);
        std::ofstream(remote + "/big.bin", std::ios::binary) << RandomBytes(kSize, 12);
        ASSERT_EQ(chown((remote + "/big.bin").c_str(), account->pw_uid, account->pw_gid), 0);
        mkdir(local.File("down").c_str(), 0700);
        SessionConfig* config = bed.Session();
        config->GetTerminalConfig().m_downloadDirectory.SetValue(VString(local.File("down").c_str()));
        config->GetTerminalConfig().m_logFilename.SetValue(VString(local.File("session.log").c_str()));
        Halyard::SetSessionLogFactory(&Halyard::CreateSessionLog);
        session = new twtest::BedSession(config);
        VReportMessageParams report;
        ASSERT_TRUE(session->Connect(report)) << report.GetText();
        ASSERT_TRUE(session->WaitState(Halyard::kStateConnected, 30000)) << session->ScreenText();
        ASSERT_TRUE(session->ToggleLog(false, report)) << report.GetText();
    }
    void TearDown() override
    {
        if (session)
            twtest::EndSession(session);
        Halyard::SetZmodemReceiveFactory(nullptr);
        Halyard::SetSessionLogFactory(nullptr);
        if (!remote.empty())
            twtest::RemoveTree(remote);
    }
    static const int kSize = 40 << 20;
    twtest::SshdSessionBed bed;
    twtest::TempDir local{"tw-zmodem-ssh"};
    std::string remote;
    twtest::BedSession* session = nullptr;
};

TEST_P(ZmodemSenderKilledOverSshTest, TheScreenAndTheLogSayTheFileIsIncompleteAndTheShellGoesOn)
{
    KillSenderMidFile(session, remote, local.File("down"), kSize, GetParam().signal, local.File("session.log"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ZmodemSenderKilledOverSshTest,
                         testing::Values(KilledCase{"term", SIGTERM}, KilledCase{"kill", SIGKILL}),
                         [](const testing::TestParamInfo<KilledCase>& i) { return std::string(i.param.name); });

// Ctrl+C while sz or rz runs at the shell: keys are held back from the line
// during the transfer, so Ctrl+C cancels it instead of landing in the
// protocol's bytes; the program gives up and the keyboard comes back.
class ZmodemCancelTest;

struct CancelCase {
    const char* name;
    // Starts the transfer of big.bin (in the home folder); the program's
    // copy is `copy`, and the shell writes its exit code to "status" there.
    std::function<void(ZmodemCancelTest&)> start;
    const char* copy;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class ZmodemCancelTest : public ZmodemSessionTest, public testing::WithParamInterface<CancelCase> {
public:
    using ZmodemSessionTest::EnterInbox;
    using ZmodemSessionTest::Type;
    twtest::BedSession* Session() { return session; }
    std::string Home(const std::string& name) { return home.File(name); }
    VUnknownPointer<SessionConfig>& Config() { return config; }
};

TEST_P(ZmodemCancelTest, CtrlCCancelsTheTransferAndThePeer)
{
    if (!twtest::HaveProgram("rz"))
        TW_SKIP_WITHOUT_PEER("lrzsz (rz) is not installed");
    std::ofstream(home.File("big.bin"), std::ios::binary) << RandomBytes(40 << 20, 9);
    GetParam().start(*this);
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->GetFileTransfer() != nullptr; }, 10000)) << session->ScreenText();
    struct stat st;
    std::string copy = home.File(GetParam().copy);
    ASSERT_TRUE(twtest::PumpUntil([&] { return stat(copy.c_str(), &st) == 0 && st.st_size > 200000; }, 30000));
    EXPECT_TRUE(session->IsInputBlocked());
    session->Press(twtest::TestKey('C', 0x03, true));
    // The program's exit code, which the shell writes to a file: the screen
    // cannot tell it, as the bytes sz sent after the cancel may have switched
    // the terminal's character set.
    const std::string status = home.File("status");
    auto code = [&] {
        std::string text = twtest::ReadFileContents(status);
        return text.empty() || !isdigit(static_cast<unsigned char>(text[0])) ? -1 : atoi(text.c_str());
    };
    auto* zmodem = dynamic_cast<Halyard::SessionTransfer<Halyard::ZmodemTransfer>*>(session->GetFileTransfer());
    ASSERT_TRUE(twtest::PumpUntil([&] { return code() >= 0; }, 30000))
        << session->ScreenText() << " state " << (session->GetFileTransfer() && zmodem ? int(zmodem->Get().GetState()) : -1);
    EXPECT_NE(code(), 0) << session->ScreenText();
    EXPECT_TRUE(twtest::PumpUntil([&] { return session->GetFileTransfer() == nullptr; }, 5000));
    EXPECT_FALSE(session->IsInputBlocked());
    // What the program kept is short (rz removes it).
    EXPECT_TRUE(stat(copy.c_str(), &st) != 0 || st.st_size < (40 << 20));
    // Nothing of either program's cancel reaches the shell: the next line
    // typed runs, after the prompt. Before the prompt there may be a few
    // printable bytes of the subpacket sz left unfinished, never control
    // bytes or broken characters.
    Type(L"echo after-$((1+1))\r");
    ASSERT_TRUE(session->WaitScreen("after-2")) << session->ScreenText();
    std::string screen = session->ScreenText();
    size_t typed = screen.rfind("echo after-");
    size_t line = screen.rfind('\n', typed);
    std::string prompt = screen.substr(line + 1, typed - line - 1);
    EXPECT_TRUE(prompt.size() >= 2 && prompt.compare(prompt.size() - 2, 2, "# ") == 0) << screen;
    EXPECT_TRUE(std::all_of(prompt.begin(), prompt.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << screen;
    if (GetParam().copy == std::string("in/big.bin")) {
        EXPECT_EQ(prompt, "# ") << "rz leaves nothing of its own";
    }
}

const CancelCase kCancelCases[] = {
    {"sz",
     [](ZmodemCancelTest& c) {
         std::string home = c.Home(".");
         c.Type(L"cd " + std::wstring(home.begin(), home.end()) + L" && sz -b big.bin; echo $? > status\r");
     },
     "down/big.bin"},
    {"rz",
     [](ZmodemCancelTest& c) {
         c.EnterInbox();
         const std::string receive = "rz -b; echo $? > " + c.Home("status") + "\\r";
         c.Config()->GetTerminalConfig().m_zmodemReceiveCommand.SetValue(VString(receive.c_str()));
         c.Session()->UploadList() = {c.Home("big.bin")};
         ASSERT_TRUE(Halyard::StartZmodemUpload(c.Session()));
     },
     "in/big.bin"},
};

INSTANTIATE_TEST_SUITE_P(Peers, ZmodemCancelTest, testing::ValuesIn(kCancelCases),
                         [](const testing::TestParamInfo<CancelCase>& i) { return std::string(i.param.name); });

// The upload command types "ZModem Receive Command" (its default, "rz\r")
// at the shell; the upload list goes to that rz and is emptied; the
// transfer starts from our ZRQINIT or from rz's own ZRINIT.
class ZmodemUploadTest : public ZmodemSessionTest, public testing::WithParamInterface<bool> {};

TEST_P(ZmodemUploadTest, TheUploadCommandSendsTheListToRzAndEmptiesIt)
{
    if (!twtest::HaveProgram("rz"))
        TW_SKIP_WITHOUT_PEER("lrzsz (rz) is not installed");
    config->GetTerminalConfig().m_zmodemInitOnUpload.SetValue(GetParam());
    std::string one = RandomBytes(200000, 3), two = RandomBytes(1, 4);
    std::ofstream(home.File("one.bin"), std::ios::binary) << one;
    std::ofstream(home.File("two.bin"), std::ios::binary) << two;
    EnterInbox();
    session->UploadList() = {home.File("one.bin"), home.File("two.bin")};
    ASSERT_TRUE(Halyard::StartZmodemUpload(session));
    EXPECT_TRUE(Arrived("one.bin", one)) << session->ScreenText();
    EXPECT_TRUE(Arrived("two.bin", two)) << session->ScreenText();
    EXPECT_TRUE(session->UploadList().empty());
    // Our end is done once rz took the last file, but rz may still be
    // ending (it empties its input as it gives the terminal back), and it
    // can exit with the terminal still raw: no echo, and Return no longer
    // ends a line. A line ended by a newline, which ends it either way,
    // makes the terminal sane, and is typed again until the shell shows it.
    bool back = false;
    for (int i = 0; i < 10 && !back; ++i) {
        Type(L"stty sane; echo back-$((2*3))\n");
        back = session->WaitScreen("back-6", 6000);
    }
    EXPECT_TRUE(back) << session->ScreenText();
}

INSTANTIATE_TEST_SUITE_P(Start, ZmodemUploadTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InitFromUs" : "InitFromRz");
                         });

// With nothing listed, the dialog comes up when rz is ready; the file added
// there is sent as text, and the ASCII choice is kept for the next time.
TEST_F(ZmodemSessionTest, AnEmptyListAsksWhenRzIsReadyAndKeepsTheAsciiChoice)
{
    if (!twtest::HaveProgram("rz"))
        TW_SKIP_WITHOUT_PEER("lrzsz (rz) is not installed");
    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("ZModem Upload ASCII", false);
    std::ofstream(home.File("notes.txt"), std::ios::binary) << "one\ntwo\n";
    config->GetTerminalConfig().m_uploadDirectory.SetValue(VString(g_home.c_str()));
    EnterInbox();
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Halyard::TransferFileListDialog*>(QApplication::activeModalWidget());
        if (!dialog || asked)
            return;
        asked = true;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* ascii = dialog->findChild<QCheckBox*>("pchkUploadAscii");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("pbuttonsOkCancel");
        ASSERT_TRUE(name && ascii && buttons);
        EXPECT_FALSE(ascii->isChecked());
        EXPECT_EQ(dialog->findChild<QPushButton*>("pbtnStartUpload")->isVisible(), false);
        QTest::keyClicks(name, "notes.txt");
        QTest::keyClick(name, Qt::Key_Return);
        QTest::mouseClick(ascii, Qt::LeftButton);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    answer.start(50);
    ASSERT_TRUE(Halyard::StartZmodemUpload(session));
    // rz stores a text file with its own line ends: LF on this system.
    EXPECT_TRUE(Arrived("notes.txt", "one\ntwo\n")) << session->ScreenText();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(global->GetFlag("ZModem Upload ASCII"));
    global->SetFlag("ZModem Upload ASCII", false);
}

}  // namespace
