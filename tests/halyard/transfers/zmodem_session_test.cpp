// The Zmodem engine behind a local-shell session: sz typed at the shell is
// detected, received into the download folder, and the keyboard comes back.
#include "halyard/transfers/zmodem_session.h"

#include <fstream>
#include <random>
#include <sstream>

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

class ZmodemSessionTest : public testing::Test {
protected:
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
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    void Type(const std::wstring& text) { session->SendText(text.c_str(), static_cast<int>(text.size())); }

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

}  // namespace
