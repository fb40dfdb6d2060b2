/*
 * Runs real sessions against a local shell or a socat peer and checks what reaches the log file,
 * the screen or the peer. Connected makes a configuration, lets the test change its terminal
 * settings, builds the tab and pumps events until the session is connected. PasteBed puts such a
 * tab in front of a peer that records what it gets. Sending and receiving go on only while events
 * are pumped, so checks on data that has travelled wait in PumpUntil first, and scripted peers are
 * started before a session connects to their port.
 */
#include "halyard/session/session_services.h"
#include "halyard/session/session_hold_guard.h"

#include <sys/time.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "config/model/keyword_lists.h"
#include "config/model/session_database.h"
#include "config/model/terminal_config.h"
#include "config/profile_store.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "tab_bed.h"
#include "tests/support/temp_dir.h"

namespace {

using twtest::MakeSessionConfig;
using twtest::PumpUntil;
using twtest::TabBed;


// Puts arbitrary bytes into the one-word form the peer's script takes, and makes control bytes
// readable in failure messages.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned matters: a signed 0xff would shift to a negative index. As it is, 0xff gives
    // digits[15] twice, "ff".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// A connected tab over a session configured by `setUp`.
template <class SetUp>
std::unique_ptr<TabBed> Connected(const char* protocol, int port, SetUp setUp)
{
    VUnknownPointer<SessionConfig> config(MakeSessionConfig(protocol, "s", port));
    // The settings have to be in place before the tab is built and connected, as the log and the
    // keyword set are taken up from them.
    setUp(config->GetTerminalConfig());
    std::unique_ptr<TabBed> bed(new TabBed(config.Get()));
    VReportMessageParams report;
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failed connect the caller still gets a bed and fails at its own waits.
    EXPECT_TRUE(bed->doc->Connect(report)) << report.GetText();
    EXPECT_TRUE(PumpUntil([&] { return bed->session()->GetState() == Halyard::kStateConnected; }, 20000));
    return bed;
}

TEST(SessionServices, LocalShellTextLogHasTheConnectLineAndTheScreenLines)
{
    twtest::TempDir dir("sessionlog");
    // %S becomes the session's name, "s". The check below stops after "s-20", so it holds on any
    // day.
    std::string pattern = dir.path() + "/%S-%Y%M%D.log";
    std::unique_ptr<TabBed> bed = Connected("Local Shell", 0, [&](TerminalConfig& terminal) {
        terminal.m_startLogOnConnect.SetValue(true);
        terminal.m_logFilename.SetValue(pattern.c_str());
        terminal.m_customLogConnect.SetValue("== %S connected ==");
    });
    ASSERT_NE(bed->session()->GetSessionLog(), nullptr);
    std::string path = static_cast<Halyard::SessionLog*>(bed->session()->GetSessionLog())->GetFileName().GetString();
    EXPECT_EQ(path.rfind(dir.path() + "/s-20", 0), 0u) << path;
    // The shell works out the arithmetic, so "mark42er" can come only from the command's output;
    // the echo of the typed line holds "mark$((6*7))er" instead.
    std::wstring command = L"echo mark$((6*7))er\r";
    bed->session()->SendText(command.c_str(), (int)command.size());
    ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(path).find("\r\nmark42er\r\n") != std::string::npos; },
                          20000))
        << twtest::ReadFileContents(path) << "\nscreen:\n" << bed->Screen();
    std::string log = twtest::ReadFileContents(path);
    EXPECT_EQ(log.rfind("== s connected ==\r\n", 0), 0u) << log;
}

TEST(SessionServices, RawLogHoldsTheBytesTheHostSent)
{
    // The lengths are given because the second part begins with a zero byte, which would end a
    // plain literal at once. The parts are 13 and 5 bytes, 18 in all, with escape sequences and
    // bytes that aren't valid text.
    const std::string sent = std::string("ab\r\n\x1b[1mX\x1b[0m", 13) + std::string("\x00\xff\xfe\r\n", 5);
    twtest::SocatPeer host(twtest::SocatPeer::Mode::Exec);
    host.SetScript("send " + Hex(sent) + "\n");
    TW_START_PEER_OR_SKIP(host);
    twtest::TempDir dir("rawlog");
    std::string path = dir.File("raw.log");
    std::unique_ptr<TabBed> bed = Connected("Raw", host.port(), [&](TerminalConfig& terminal) {
        terminal.m_startLogOnConnect.SetValue(true);
        terminal.m_rawLog.SetValue(true);
        terminal.m_logFilename.SetValue(path.c_str());
        // Set on purpose: the exact comparison below fails if this line gets into the raw log.
        terminal.m_customLogConnect.SetValue("not in a raw log");
    });
    // Waits for the size and not for the content, so that wrong bytes show up as a readable
    // difference in the next check.
    ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(path).size() >= sent.size(); }, 20000))
        << Hex(twtest::ReadFileContents(path));
    EXPECT_EQ(Hex(twtest::ReadFileContents(path)), Hex(sent));
    EXPECT_NE(bed->Screen().find("ab"), std::string::npos);
}

TEST(SessionServices, KeywordSetMarksHostOutputAcrossTheWrap)
{
    // Has to come before the store is opened, since it points the store at the test's own folder.
    // Connected would do it too, but only after the list was saved.
    twtest::TabTestApp();
    {
        // The block closes the store and the database before the session looks for the list by its
        // name.
        VProfileStore store(nullptr);
        ASSERT_NE(store.GetRootKey(), nullptr);
        SessionDatabase database(*store.GetRootKey());
        HighlightConfig list("Errors", nullptr);
        list.SetKeywords({{"error", 0x0000FF, 0}});
        ASSERT_TRUE(database.SaveKeywordList(list, true));
    }
    // 80 columns: "error" starts at column 77 and wraps after "err".
    const std::string sent = std::string(77, '.') + "ERRor! errors\r\n";
    twtest::SocatPeer host(twtest::SocatPeer::Mode::Exec);
    host.SetScript("send " + Hex(sent) + "\n");
    TW_START_PEER_OR_SKIP(host);
    std::unique_ptr<TabBed> bed =
        Connected("Raw", host.port(), [&](TerminalConfig& terminal) { terminal.m_keywordSet.SetValue("Errors"); });
    Halyard::TermScreen* screen = bed->session()->GetScreen();
    ASSERT_TRUE(PumpUntil([&] { return bed->Screen().find("errors") != std::string::npos; }, 20000)) << bed->Screen();
    // The 77 dots fill columns 0 to 76, so "ERR" takes 77, 78 and 79. Both ends of a mark are
    // inclusive, and the match ignores case.
    ASSERT_EQ(screen->GetRow(0)->GetExtras().size(), 1u);
    EXPECT_EQ(screen->GetRow(0)->GetExtras()[0].first, 77);
    EXPECT_EQ(screen->GetRow(0)->GetExtras()[0].last, 79);
    // This row reads "or! errors". One mark, on columns 0 and 1, also shows that "errors" is not
    // marked for the keyword "error".
    ASSERT_EQ(screen->GetRow(1)->GetExtras().size(), 1u);
    EXPECT_EQ(screen->GetRow(1)->GetExtras()[0].first, 0);
    EXPECT_EQ(screen->GetRow(1)->GetExtras()[0].last, 1);
    EXPECT_EQ(screen->GetRow(1)->GetExtras()[0].value, 0x0000FFu);
}

TEST(SessionServices, PasteWaitsForThePromptAfterEachLine)
{
    twtest::SocatPeer host(twtest::SocatPeer::Mode::Exec);
    host.SetScript("expect " + Hex("one\r") + "\nsleep 2000\nsend " + Hex("$ ") + "\n");
    TW_START_PEER_OR_SKIP(host);
    std::unique_ptr<TabBed> bed = Connected("Raw", host.port(), [&](TerminalConfig& terminal) {
        // With no line delay, only the wait for the prompt can hold the second line back.
        terminal.m_lineSendDelay.SetValue(0);
        terminal.m_waitForPrompt.SetValue(true);
        terminal.m_waitForPromptText.SetValue("$ ");
        // Longer than the waits below put together (20000 + 300 + 20000), so the second line can't
        // pass the test by way of the time-out.
        terminal.m_waitForPromptTimeout.SetValue(60000);
    });
    bed->session()->Paste(U"one\ntwo\n");
    ASSERT_TRUE(PumpUntil([&] { return host.received() == "one\r"; }, 20000)) << host.received();
    // Time itself: during the host's pause before its prompt nothing more goes out.
    twtest::PumpFor(300);
    EXPECT_EQ(host.received(), "one\r") << "the next line waits for the prompt";
    // Well before the time-out: the prompt let it go.
    ASSERT_TRUE(PumpUntil([&] { return host.received() == "one\rtwo\r"; }, 20000)) << host.received();
}

// The test body starts the sink between construction and Connect, so `bed` is null until then. It
// is declared after the sink and so destroyed first, while the peer still exists.
struct PasteBed {
    PasteBed() { sink.SetTraced(true); }
    void Connect(int lineDelay)
    {
        bed = Connected("Raw", sink.port(), [&](TerminalConfig& terminal) {
            terminal.m_lineSendDelay.SetValue(lineDelay);
            terminal.m_charSendDelay.SetValue(0);
        });
    }
    // Compares with everything received since the peer started, so a later step has to pass the
    // earlier text as well. A lost, extra or misplaced byte lets the wait run out.
    bool Arrived(const std::string& text)
    {
        return PumpUntil([&] { return sink.received() == text; }, 20000);
    }

    twtest::SocatPeer sink{twtest::SocatPeer::Mode::Record};
    std::unique_ptr<TabBed> bed;
};

TEST(SessionServices, PasteReEndsLinesAndLongLinesArriveWhole)
{
    PasteBed paste;
    TW_START_PEER_OR_SKIP(paste.sink);
    paste.Connect(0);
    paste.bed->session()->Paste(U"a\r\nb\r\n");
    ASSERT_TRUE(paste.Arrived("a\rb\r")) << paste.sink.received();
    EXPECT_EQ(paste.bed->Screen(), "") << "a paste is not echoed";

    std::string line(20000, 'x');
    paste.bed->session()->Paste(std::u32string(line.begin(), line.end()) + U"\n");
    ASSERT_TRUE(paste.Arrived("a\rb\r" + line + "\r")) << paste.sink.received().size();

    // Enough to fill the send buffer and the stream: no chunk is lost.
    std::u32string many;
    std::string expected = "a\rb\r" + line + "\r";
    for (int i = 0; i < 3000; ++i) {
        // The number tells which line is lost or out of place, and the 0 to 96 padding characters
        // make line ends fall at shifting offsets. The 3000 lines add 175575 bytes to what is
        // expected.
        std::string text = "line " + std::to_string(i) + " " + std::string(i % 97, 'y');
        many += std::u32string(text.begin(), text.end()) + U"\r\n";
        expected += text + "\r";
    }
    paste.bed->session()->Paste(many);
    ASSERT_TRUE(paste.Arrived(expected)) << paste.sink.received().size() << " of " << expected.size();
}

TEST(SessionServices, FileSendsGoOutAsTheFileHasThem)
{
    PasteBed paste;
    TW_START_PEER_OR_SKIP(paste.sink);
    paste.Connect(0);
    twtest::TempDir dir("filesend");
    std::string bytes;
    // All 256 byte values, 100 times over. Zero, CR and LF are among them, so any conversion of
    // line ends would show.
    for (int i = 0; i < 25600; ++i)
        bytes += char(i & 0xFF);
    VReportMessageParams error;
    Halyard::TermSession* session = paste.bed->session();
    session->StartPaste(Halyard::CreateBinaryFileSend(session, dir.Write("b.bin", bytes).c_str(), &error));
    EXPECT_TRUE(session->IsBusyPasting());
    ASSERT_TRUE(paste.Arrived(bytes)) << paste.sink.received().size();
    // The send ends a second after its last byte, out of binary mode.
    ASSERT_TRUE(PumpUntil([&] { return !session->IsPasting(); }, 20000));

    // Unlike the binary send, a text send ends each line with "\r", whether the file has "\n" or
    // "\r\n".
    session->StartPaste(Halyard::CreateTextFileSend(session, dir.Write("t.txt", "one\ntwo\r\n").c_str(), &error));
    ASSERT_TRUE(paste.Arrived(bytes + "one\rtwo\r")) << paste.sink.received().size();
    EXPECT_TRUE(PumpUntil([&] { return !session->IsPasting(); }, 20000));

    EXPECT_EQ(Halyard::CreateTextFileSend(session, dir.File("missing").c_str(), &error), nullptr);
    EXPECT_EQ(error.GetCode(), Halyard::kMsgPasteTextFileOpenFailed);
}

TEST(SessionServices, LineSendDelayKeepsTheLinesApart)
{
    PasteBed paste;
    TW_START_PEER_OR_SKIP(paste.sink);
    paste.Connect(200);
    // socat stamps each block when it reads it, which a busy machine delays
    // by any amount: a line is read no sooner than its delays after the
    // paste began, however late the line before it was read.
    timeval now;
    // Read before the paste begins, so the delays measured from it can't come out too short. It is
    // turned into seconds of the local day to compare with the stamps: 01:02:03.5 gives 3723.5.
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    const double began = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + now.tv_usec / 1e6;
    paste.bed->session()->Paste(U"one\ntwo\nthree\n");
    ASSERT_TRUE(paste.Arrived("one\rtwo\rthree\r")) << paste.sink.received();
    std::vector<twtest::SocatPeer::TracedBlock> blocks = paste.sink.TracedBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].bytes, "one\r");
    EXPECT_EQ(blocks[2].bytes, "three\r");
    // One delay of 200 ms comes before the second line and two before the third, hence 0.2 and
    // 0.4.
    EXPECT_GE(blocks[1].seconds - began, 0.2);
    EXPECT_GE(blocks[2].seconds - began, 0.4);
}

// A paste holds its session while it runs and lets go once its last line
// has left; guards nest and leave the count as they found it.
TEST(SessionServices, APasteHoldsItsSessionUntilItsLastLineHasLeft)
{
    PasteBed paste;
    TW_START_PEER_OR_SKIP(paste.sink);
    paste.Connect(200);
    Halyard::TermSession* session = paste.bed->session();
    EXPECT_EQ(session->GetHoldCount(), 0);
    {
        Halyard::SessionHoldGuard outer(session);
        Halyard::SessionHoldGuard inner(session);
        EXPECT_EQ(session->GetHoldCount(), 2);
    }
    EXPECT_EQ(session->GetHoldCount(), 0);
    session->Paste(U"one\ntwo\nthree\n");
    // The hold is taken inside Paste itself, before any event has run.
    EXPECT_EQ(session->GetHoldCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return paste.sink.received() == "one\r"; }, 20000)) << paste.sink.received();
    EXPECT_EQ(session->GetHoldCount(), 1) << "two lines are still to go";
    ASSERT_TRUE(paste.Arrived("one\rtwo\rthree\r")) << paste.sink.received();
    // Waited for, because the peer may have the last line before the session has finished its
    // paste.
    EXPECT_TRUE(PumpUntil([&] { return session->GetHoldCount() == 0; }, 5000));
    EXPECT_FALSE(session->IsBusyPasting());
}

}  // namespace
