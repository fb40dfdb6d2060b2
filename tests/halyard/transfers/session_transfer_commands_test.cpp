// The Xmodem, Ymodem and Kermit commands of a local-shell session: the
// lrzsz or ckermit program typed at the shell is the other end, and the
// file arrives identical; the shell takes typing again afterwards.
#include "halyard/transfers/session_transfer_commands.h"

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "halyard/streams/term_stream.h"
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

class SessionTransferTest : public testing::TestWithParam<ShellCase> {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram(GetParam().program))
            TW_SKIP_WITHOUT_PEER(std::string(GetParam().program) + " is not installed");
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
    twtest::PumpFor(1500);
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
    // The shell's own terminal modes survive that: it echoes and reads lines.
    Type("echo back-$((2*3))\r");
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

}  // namespace
