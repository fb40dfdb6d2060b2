// A script's FileTransfer requests on a local-shell session: the refusals
// with their texts, and a receive by bare name from sx at the shell that
// lands in the download folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

#include "halyard/scripting/script_requests.h"
#include "halyard/session/script_transfers.h"
#include "script_refusal.h"
#include "session_bed.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

class ScriptTransfersTest : public testing::Test {
protected:
    // Leaves the session unconnected, because one test needs the refusals of a disconnected
    // session. Tests that need the shell call Connect themselves.
    void SetUp() override
    {
        // The download folder is made before the settings name it; the received file is later
        // looked for here.
        mkdir(home.File("down").c_str(), 0700);
        config = twtest::NewSessionConfig("Local Shell");
        config->GetTerminalConfig().m_downloadDirectory.SetValue(VString(home.File("down").c_str()));
        session = new twtest::BedSession(config.Get());
    }
    void Connect() { ASSERT_TRUE(twtest::ConnectAndWait(session)); }
    void TearDown() override
    {
        if (session)
            twtest::EndSession(session);
    }
    template <class Request>
    std::string Refusal(Request request)
    {
        return twtest::ScriptRefusal(request);
    }

    twtest::TempDir home{"tw-script-transfer"};
    twtest::ShellHome shell{home.path()};
    VUnknownPointer<SessionConfig> config;
    twtest::BedSession* session = nullptr;
    // The script's list of files to send. It belongs to the fixture and is handed to each request,
    // so a test sees directly what a request added or left alone.
    std::deque<std::string> uploads;
};

TEST_F(ScriptTransfersTest, DisconnectedTransfersAreRefusedButTheListIsKept)
{
    // The file exists, so the refusal that follows can only come from the missing connection.
    std::string file = home.Write("one.txt", "one");
    EXPECT_EQ(Refusal([&] { Halyard::ScriptSendXmodem(session, file); }), "FileTransfer.SendXModem: not connected");
    EXPECT_EQ(Refusal([&] { Halyard::ScriptReceiveIntoDownloads(session, "FileTransfer.ReceiveKermit"); }),
              "FileTransfer.ReceiveKermit: not connected");
    // Building the list needs no connection: the same disconnected session that refused both
    // transfers accepts this.
    EXPECT_EQ(Refusal([&] { Halyard::ScriptAddToUploadList(session, uploads, file); }), "");
    EXPECT_EQ(Refusal([&] { Halyard::ScriptAddToUploadList(session, uploads, home.File("none")); }),
              "FileTransfer.AddToUploadList: \"" + home.File("none") + "\" does not exist.");
    // The refused name left no trace; the list holds just the one file that exists.
    EXPECT_EQ(uploads, std::deque<std::string>{file});
    // The emulation is read when the request is made. Clearing is refused under TN3270, and the
    // same call goes through once VT100 is set again, with no reconnect between them.
    session->Terminal().m_emulation.SetValue(VString("TN3270"));
    EXPECT_EQ(Refusal([&] { Halyard::ScriptClearUploadList(session, uploads); }),
              "FileTransfer.ClearUploadList: \nTN3270 sessions do not support file transfer operations.");
    session->Terminal().m_emulation.SetValue(VString("VT100"));
    EXPECT_EQ(Refusal([&] { Halyard::ScriptClearUploadList(session, uploads); }), "");
    EXPECT_TRUE(uploads.empty());
}

// One refused file name. `name` becomes the end of the test's name, where googletest takes no
// punctuation, so the path itself stays in `file`.
struct NameCase {
    const char* name;
    const char* file;
};

// Googletest finds this by argument lookup and prints the short name in place of the struct's raw
// bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ReceiveNameTest : public ScriptTransfersTest, public testing::WithParamInterface<NameCase> {};

// Only a plain file name is taken: nothing a script gives reaches past the folder.
TEST_P(ReceiveNameTest, NamesWithAFolderPartAreRefused)
{
    // Connected first, so that the refusal cannot be the "not connected" one.
    Connect();
    std::string name = GetParam().file;
    EXPECT_EQ(Refusal([&] { Halyard::ScriptReceiveXmodem(session, name); }),
              "FileTransfer.ReceiveXmodem: Invalid filename \"" + name +
                  "\".  Argument should not include path information.");
    // The refusal comes before any transfer object is made, so the session stays free for the next
    // request.
    EXPECT_EQ(session->GetFileTransfer(), nullptr);
}

// The empty name and the two dot names hold no separator and are refused all the same. The last
// entry is a\b, so a backslash counts as a separator too.
const NameCase kNames[] = {
    {"Empty", ""}, {"Dot", "."}, {"DotDot", ".."}, {"Slash", "../x"}, {"Absolute", "/tmp/x"}, {"Backslash", "a\\b"},
};

INSTANTIATE_TEST_SUITE_P(Script, ReceiveNameTest, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptTransfersTest, ABareNameLandsInTheDownloadFolderAndASecondTransferIsRefused)
{
    if (!twtest::HaveProgram("sx"))
        TW_SKIP_WITHOUT_PEER("sx (lrzsz) is not installed");
    Connect();
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    // XMODEM pads the last block of a file. 8192 bytes are exactly 64 blocks of 128 or 8 of 1024,
    // so nothing is padded and the received file can be compared whole.
    std::string bytes(8192, '\0');
    for (char& ch : bytes)
        ch = static_cast<char>(rng());
    std::ofstream(home.File("sent.bin"), std::ios::binary) << bytes;
    // Nothing has been added to `uploads` in this test, so the request meets an empty list.
    EXPECT_EQ(Refusal([&] { Halyard::ScriptSendList(session, "FileTransfer.SendYmodem", uploads); }),
              "FileTransfer.SendYmodem: No files were specified for transfer.");
    EXPECT_EQ(Refusal([&] { Halyard::ScriptSendXmodem(session, home.File("gone.bin")); }),
              "FileTransfer.SendXModem: \"" + home.File("gone.bin") + "\" does not exist.");
    // The echoed command shows "done-$?" while the output shows the exit status, so a later
    // "done-0" means that sx ended without error.
    twtest::TypeText(session, "cd " + home.path() + " && sx sent.bin; echo done-$?\r");
    // sx's own line: it waits for the receiver now.
    ASSERT_TRUE(session->WaitScreen("receive command now", 20000)) << session->ScreenText();
    EXPECT_EQ(Refusal([&] { Halyard::ScriptReceiveXmodem(session, "x.bin"); }), "");
    // The transfer is already in place when the request returns, and the two refusals below depend
    // on that.
    ASSERT_NE(session->GetFileTransfer(), nullptr);
    EXPECT_EQ(Refusal([&] { Halyard::ScriptReceiveIntoDownloads(session, "FileTransfer.ReceiveYmodem"); }),
              "FileTransfer.ReceiveYmodem: A file transfer cannot be started while another transfer is in progress.");
    // sent.bin exists, so the running transfer is the only ground for this refusal.
    EXPECT_EQ(Refusal([&] { Halyard::ScriptAddToUploadList(session, uploads, home.File("sent.bin")); }),
              "FileTransfer.AddToUploadList: This operation cannot be done while a file transfer is in progress.");
    // The wait also drives the receive: frames are handled while it pumps events.
    ASSERT_TRUE(session->WaitScreen("done-0", 120000)) << session->ScreenText();
    std::ifstream in(home.File("down/x.bin"), std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    // Compared inside EXPECT_TRUE so that a failure prints a size and not 8 KB of random bytes.
    EXPECT_TRUE(got.str() == bytes) << got.str().size() << " bytes arrived";
}

}  // namespace
