/*
 * Runs raw terminal sessions against local socat peers and checks where the received bytes go: to
 * the screen, a Zmodem transfer, a capture file or the session log, and what happens when the
 * connection closes. The session creates its transfer and log through factory functions, so the
 * recording versions here append to globals that are cleared before use. A test sets its options,
 * starts the peer, then opens the session, and from there waits by pumping the event loop until a
 * condition holds. Derived fixtures add logging cases, a flooding host and a host that hangs up
 * after each connection.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "session_bed.h"
#include "support/hex_text.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"

namespace {

using twtest::BedSession;
using twtest::PumpUntil;
using twtest::SocatPeer;
using twtest::TestKey;

// The Zmodem receive the start detector asks for: keeps every byte it is given.
std::string g_transferBytes;
// Counts the factory's calls, so a test can tell one transfer start from none or from several.
int g_transfers = 0;

// Never reports itself finished and never answers the sender, so after a start the session keeps
// handing it what arrives.
class RecordingTransfer : public Halyard::IFileTransfer {
public:
    bool IsFinished() override { return false; }
    void Abort() override {}
    void ProcessReceived(Halyard::TermDataBuffer& buffer) override
    {
        // The bytes must be copied before Read moves past them. Read with a null target takes them
        // out of the buffer without storing them anywhere.
        g_transferBytes.append(reinterpret_cast<const char*>(buffer.Current()), size_t(buffer.Unread()));
        buffer.Read(nullptr, buffer.Unread());
    }
};

Halyard::IFileTransfer* StartRecordingTransfer(Halyard::TermSession*)
{
    ++g_transfers;
    return new RecordingTransfer;
}

// Each test has a fresh configuration, while session stays null until StartConnect or the test
// itself creates it. Options therefore go in through Terminal() before the session is opened.
class RawSession : public testing::Test {
protected:
    void SetUp() override
    {
        config = VUnknownPointer<SessionConfig>(twtest::NewSessionConfig("Raw"));
        // Off by default, so that a closing host starts no countdown. Tests about reconnecting
        // turn it on again after this.
        config->GetTerminalConfig().m_autoReconnect.SetValue(0);
        g_transferBytes.clear();
        g_transfers = 0;
        Halyard::SetZmodemReceiveFactory(&StartRecordingTransfer);
    }
    void TearDown() override
    {
        // The session ends while the factory is still set; clearing the factory keeps it from
        // leaking into tests that don't expect it.
        twtest::EndSession(session);
        Halyard::SetZmodemReceiveFactory(nullptr);
    }
    TerminalConfig& Terminal() { return config->GetTerminalConfig(); }
    // For hosts that keep the connection open, so that the connected state can be waited for.
    void Open(int port)
    {
        StartConnect(port);
        ASSERT_TRUE(session->WaitState(Halyard::kStateConnected)) << session->ScreenText();
    }
    // For a host that closes at once, whose connected state may be over
    // before anyone looks.
    void StartConnect(int port)
    {
        // Host and port go into the configuration first, because the session is built from it and
        // Connect takes its target from there.
        IConnectConfig* raw = config->GetTerminalConnectConfig();
        raw->SetHostName("127.0.0.1");
        raw->SetPort(uint16_t(port));
        session = new BedSession(config.Get());
        VReportMessageParams report;
        ASSERT_TRUE(session->Connect(report)) << report.GetText();
    }

    twtest::TempDir dir{"tw-receive"};
    VUnknownPointer<SessionConfig> config;
    BedSession* session = nullptr;
};

// The literal is split after \x18 because a hex escape takes in every hex digit that follows, and
// the B and zeros would become part of it. sizeof counts the closing NUL, hence the "- 1" in the
// tests.
const char kZmodemHeader[] = "**\x18" "B00000000000000\r\x8a\x11";

TEST_F(RawSession, SzHandsTheTransferTheBytesFromItsHeaderOnAndTheScreenTheTextBefore)
{
    std::string file = dir.Write("f", "zmodem payload\n");
    // A real sz sends "rz" and a carriage return, then its header, and waits for a receiver. The
    // recording transfer never replies, so the file's contents are not sent.
    SocatPeer sz(SocatPeer::Mode::Exec, 0, "sz -b " + file);
    TW_START_PEER_OR_SKIP(sz);
    Open(sz.port());
    ASSERT_TRUE(PumpUntil([&] { return g_transferBytes.size() >= sizeof kZmodemHeader - 1; }))
        << twtest::Hex(g_transferBytes) << "\n" << session->ScreenText();
    EXPECT_EQ(g_transfers, 1);
    // Only the beginning is compared, as sz may repeat its header while nobody answers.
    EXPECT_EQ(g_transferBytes.compare(0, sizeof kZmodemHeader - 1, kZmodemHeader), 0) << twtest::Hex(g_transferBytes);
    EXPECT_EQ(session->ScreenText(), "rz\n") << "the text before the header, and nothing of it";
    EXPECT_TRUE(session->doc.view.Saw("transfer-on"));
}

TEST_F(RawSession, EveryByteBeforeAHeaderInTheSamePassIsShown)
{
    SocatPeer host(SocatPeer::Mode::Exec);
    // Text and header go out in one send, so the detector finds the header in the middle of a
    // buffer and has to split it there.
    host.SetScript("send " + twtest::Hex(std::string("hello") + kZmodemHeader) + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(PumpUntil([&] { return g_transferBytes.size() >= sizeof kZmodemHeader - 1; }))
        << twtest::Hex(g_transferBytes);
    // The whole text can be compared here, since the scripted host sends the header once and
    // nothing after it.
    EXPECT_EQ(g_transferBytes, kZmodemHeader) << twtest::Hex(g_transferBytes);
    EXPECT_EQ(session->ScreenText(), "hello\n");
}

TEST_F(RawSession, WithZmodemDisabledTheHeaderGoesToTheEmulator)
{
    Terminal().m_disableZmodem.SetValue(true);
    std::string file = dir.Write("f", "zmodem payload\n");
    SocatPeer sz(SocatPeer::Mode::Exec, 0, "sz -b " + file);
    TW_START_PEER_OR_SKIP(sz);
    Open(sz.port());
    // The control characters around it print nothing, but the emulator shows the header's letters
    // and digits, which proves the bytes reached it.
    ASSERT_TRUE(session->WaitScreen("B00000000000000")) << session->ScreenText();
    EXPECT_EQ(g_transfers, 0);
    EXPECT_TRUE(g_transferBytes.empty());
}

TEST_F(RawSession, AHeaderSplitOverTwoPassesIsPushedBackWhole)
{
    // The second send starts at kZmodemHeader + 2, since its two stars have already gone out
    // behind "hello".
    SocatPeer host(SocatPeer::Mode::Exec);
    // "hello**", a pause long enough for a pass, then the rest of the header.
    host.SetScript("send " + twtest::Hex("hello**") + "\nsleep 400\nsend " + twtest::Hex(kZmodemHeader + 2) + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    // This text is seen during the host's 400 ms pause, before the rest of the header exists, so
    // no transfer may have started yet.
    ASSERT_TRUE(session->WaitScreen("hello")) << session->ScreenText();
    EXPECT_EQ(g_transfers, 0);
    ASSERT_TRUE(PumpUntil([&] { return g_transferBytes.size() >= sizeof kZmodemHeader - 1; }))
        << twtest::Hex(g_transferBytes);
    // The transfer still gets both stars, though they arrived in the earlier pass.
    EXPECT_EQ(g_transferBytes, kZmodemHeader) << twtest::Hex(g_transferBytes);
    // The first pass showed its bytes, the start of the pattern with them.
    EXPECT_EQ(session->ScreenText(), "hello**\n");
}

TEST_F(RawSession, ThreeStarsBeforeZdleAreNotAZmodemStart)
{
    SocatPeer host(SocatPeer::Mode::Exec);
    // The first two stars match, the third stands where \x18 is due and resets the matcher without
    // counting as a new first star. The \x18 then meets a matcher at its beginning, so nothing
    // starts. "end" comes last, so once it shows, the whole text has been through.
    host.SetScript("send " + twtest::Hex("***\x18" "B00 end") + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->WaitScreen("end")) << session->ScreenText();
    EXPECT_EQ(g_transfers, 0) << "the third star restarts the matcher and is not tried again";
}

TEST_F(RawSession, AHexCaptureDecodesPairsKeepsAPendingDigitAndFlagsABadSecondDigit)
{
    SocatPeer host(SocatPeer::Mode::Exec);
    // 676f is "go", which the test writes only after the capture is open, so no digit is missed.
    // The nine digits 48656c6c6 give "Hell" and leave a 6 pending over the pause; the f then
    // completes 6f, "o". After that 2 waits, x is flagged as an error, and 1 completes 21, "!".
    host.SetScript("expect 676f\nsend " + twtest::Hex("48656c6c6") + "\nsleep 300\nsend " + twtest::Hex("f2x1") + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->StartCapture(dir.File("capture").c_str(), true, true));
    session->WriteRaw(reinterpret_cast<const uint8_t*>("go"), 2);
    ASSERT_TRUE(PumpUntil([&] { return session->HasCaptureError(); })) << session->ScreenText();
    twtest::UntilQueuedRan();  // the 1 after the x came in the same write
    // "2x1": the x sits where a second digit was due, then 1 completes "21".
    EXPECT_EQ(session->StopCapture(), 6u);
    EXPECT_EQ(twtest::ReadFileContents(dir.File("capture")), "Hello!");
    EXPECT_EQ(session->ScreenText(), "\n") << "a consuming capture shows nothing";
}

TEST_F(RawSession, HeldOutputWaitsAndAnInactiveTabIsMarked)
{
    SocatPeer echo(SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(echo);
    // The timeout is short enough to pass well within the four-second wait further down.
    GetGlobalConfig()->SetFlag("Show Inactivity Status", true);
    GetGlobalConfig()->SetNumber("Inactivity Timeout Value", 1000);
    Open(echo.port());
    session->SetOutputHeld(true);
    // New output marks a tab only while it is not the active one. The recorded states are cleared
    // so that the list below starts with this test's own changes.
    session->doc.tabs.active = false;
    session->doc.tabs.states.clear();
    // Taken before sending. The echo of "held\r" is five bytes, so a drop of at least five means
    // it was received and is still waiting in the stream.
    int room = session->GetStream()->ReceiveRoomEstimate();
    session->SendBytes(reinterpret_cast<const uint8_t*>("held\r"), 5);
    ASSERT_TRUE(PumpUntil([&] { return session->GetStream()->ReceiveRoomEstimate() <= room - 5; }))
        << "the echo taken in and held";
    // Gives the session a chance to process what it holds, so that the missing text on the screen
    // is due to the hold and not to timing.
    twtest::UntilQueuedRan();
    EXPECT_EQ(session->ScreenText().find("held"), std::string::npos);
    session->SetOutputHeld(false);
    ASSERT_TRUE(session->WaitScreen("held"));
    // No further output for more than the inactivity time.
    EXPECT_TRUE(PumpUntil([&] { return session->GetTabState() == Halyard::kTabInactive; }, 4000));
    // Marked new on the output first: a busy machine may look only after it turned inactive.
    EXPECT_EQ(session->doc.tabs.states, (std::vector<int>{Halyard::kTabNewOutput, Halyard::kTabInactive}));
    // With the tab active again, an update to the connected state replaces the inactive mark.
    session->doc.tabs.active = true;
    session->UpdateTabState(Halyard::kTabConnected);
    EXPECT_EQ(session->GetTabState(), Halyard::kTabConnected);
    // The global settings are shared by the whole process, so the flag is switched off for the
    // tests that follow.
    GetGlobalConfig()->SetFlag("Show Inactivity Status", false);
}

TEST_F(RawSession, LocalEchoShowsWhatWasSent)
{
    // This peer only records and sends nothing back, so the text on the screen can come from
    // nowhere but the local echo.
    SocatPeer sink(SocatPeer::Mode::Record);
    TW_START_PEER_OR_SKIP(sink);
    Terminal().m_localEcho.SetValue(true);
    Open(sink.port());
    session->SendBytes(reinterpret_cast<const uint8_t*>("typed"), 5);
    EXPECT_TRUE(session->WaitScreen("typed")) << session->ScreenText();
}

TEST_F(RawSession, TheEmulatorsRequestsReachTheSessionAndItsRepliesTheHost)
{
    SocatPeer host(SocatPeer::Mode::Exec);
    // In order: set the title, set palette colour 1, set the default foreground, print "ok", ask
    // for the device attributes. Because "ok" follows the title and colours, seeing it on the
    // screen means they have been handled.
    host.SetScript("send " + twtest::Hex("\x1b]0;Build Box\x07\x1b]4;1;rgb:ff/80/00\x1b\\\x1b]10;rgb:00/00/ff\x1b\\ok\x1b[c") +
                   "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->WaitScreen("ok")) << session->ScreenText();
    EXPECT_EQ(std::string(session->GetTitle().GetString()), "Build Box");
    // ff/80/00 is red ff, green 80, blue 00. Red goes in the lowest byte and blue in the third,
    // which gives 0x0080FF; the pure blue foreground below becomes 0xFF0000 the same way.
    EXPECT_EQ(session->GetPaletteColor(1), 0x0080FFu) << "red in the low byte";
    uint32_t foreground = 0;
    ASSERT_TRUE(session->GetForegroundOverride(&foreground));
    EXPECT_EQ(foreground, 0xFF0000u);
    // The device-attributes reply goes out at once, not through the raw stream's line editor.
    ASSERT_TRUE(PumpUntil([&] { return host.received().find("\x1b[?") != std::string::npos; }))
        << twtest::Hex(host.received());
    EXPECT_EQ(session->ScreenText(), "ok\n") << "and is not echoed";
}

TEST_F(RawSession, AMultiLineKeyStringWaitsForThePromptAfterEachLineAtMostItsTimeout)
{
    Terminal().m_waitForPrompt.SetValue(true);
    Terminal().m_waitForPromptText.SetValue("$ ");
    // The time-out lies between the host's two delays: the prompt after the first line comes in
    // 200 ms, while after the second line the host stays silent for 3000 ms.
    Terminal().m_waitForPromptTimeout.SetValue(2500);
    // The script is in hex: 610d0a is "a\r\n", 620d0a is "b\r\n" and 2420 is the prompt "$ ".
    SocatPeer host(SocatPeer::Mode::Exec);
    // A prompt after the first line only.
    host.SetScript("expect 610d0a\nsleep 200\nsend 2420\nexpect 620d0a\nsleep 3000\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    using Clock = std::chrono::steady_clock;
    // The doubled backslash puts the two characters \r into the key string; SendKeyString turns
    // them into Enter, which the host receives as CR LF.
    session->SendKeyString(VString("a\\rb\\rc\\r"), false);
    // Returns the time at which the bytes were first seen, so it has to be called in the order the
    // lines are expected.
    auto arrived = [&](const std::string& bytes) {
        EXPECT_TRUE(PumpUntil([&] { return host.received().find(bytes) != std::string::npos; }, 8000))
            << twtest::Hex(host.received());
        return Clock::now();
    };
    // The three are initialized from left to right, so each line is timed before the wait for the
    // next begins.
    Clock::time_point a = arrived("a\r\n"), b = arrived("b\r\n"), c = arrived("c\r\n");
    // The limits leave some slack: 150 ms against the host's 200 ms, 2000 ms to stay clearly below
    // the 2500 ms time-out, and 2400 ms because arrival times vary a little.
    EXPECT_GE(b - a, std::chrono::milliseconds(150)) << "the second line waits for the prompt";
    EXPECT_LT(b - a, std::chrono::milliseconds(2000)) << "and goes when it comes";
    EXPECT_GE(c - b, std::chrono::milliseconds(2400)) << "without a prompt, the time-out";
}

TEST_F(RawSession, ACloseThatForbidsReconnectingShowsNoErrorAndStartsNoCountdown)
{
    SocatPeer echo(SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(echo);
    // Reconnecting is switched on, so that only the close reason can be what prevents the
    // countdown.
    Terminal().m_autoReconnect.SetValue(1);
    Open(echo.port());
    VReportMessageParams error(0xE1040004);
    // The peer is still connected; the test calls the stream's close handler itself to choose both
    // the error and the reason.
    session->OnStreamClosed(error, Halyard::kCloseNoAutoReconnect);
    EXPECT_EQ(session->GetState(), Halyard::kStateDisconnected);
    EXPECT_FALSE(session->GetStream());
    EXPECT_FALSE(session->IsCountdownRunning());
    EXPECT_EQ(session->ScreenText(), "\n") << "no error text";
    // Enter then reconnects: the session was connected before.
    session->Press(TestKey(13, 13));
    // Checked without pumping events in between: the key press itself starts the connection.
    EXPECT_EQ(session->GetState(), Halyard::kStateConnecting);
    ASSERT_TRUE(session->WaitState(Halyard::kStateConnected));
}

TEST_F(RawSession, AnErrorCloseAfterTheUserDisconnectedOnlyOffersEnter)
{
    SocatPeer echo(SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(echo);
    Terminal().m_autoReconnect.SetValue(1);
    Open(echo.port());
    // The user's disconnect comes first and has to outweigh the later error, although that error's
    // reason does not forbid a reconnect.
    session->Disconnect();
    // The stream's error close, as it would post it.
    VReportMessageParams error(0xE1040004);
    session->OnStreamClosed(error, Halyard::kCloseNonspecific);
    EXPECT_EQ(session->GetState(), Halyard::kStateDisconnected);
    EXPECT_FALSE(session->IsCountdownRunning());
    EXPECT_TRUE(session->WaitScreen("Press Enter to reconnect.")) << session->ScreenText();
    // A reconnect could have been posted rather than started; with the queue run, the checks below
    // would see it.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(session->HasTimer(Halyard::kTimerReconnect)) << "a reconnect is due";
    EXPECT_FALSE(session->IsCountdownRunning());
    EXPECT_EQ(session->ScreenText().find("Reconnecting"), std::string::npos) << session->ScreenText();
}

TEST_F(RawSession, EnterOnTheDefaultSessionThatNeverConnectedDoesNothing)
{
    config->SetSessionPath("Default");
    config->SetSessionName("Default");
    // Confirms that the path and name set above do make this the default session, or the rest
    // would test the ordinary case.
    ASSERT_TRUE(config->IsDefaultSession());
    session = new BedSession(config.Get());
    // No peer and no earlier connection here, unlike in the two tests above, where Enter is
    // offered or works because the session had been connected.
    session->Press(TestKey(13, 13));
    EXPECT_EQ(session->GetState(), Halyard::kStateDisconnected);
    EXPECT_FALSE(session->GetStream());
}

// The session log as the log toggle builds it: what the session writes, in order.
std::string g_log;

// Writes each call into g_log in a form that shows its kind: raw bytes as they are, text and rows
// in tagged brackets, events in angle brackets. A "+" after a row means it continues on the next
// one. One string comparison then checks content and order together.
class RecordingLog : public Halyard::ISessionLog {
public:
    explicit RecordingLog(bool raw) : raw_(raw) {}
    bool IsRaw() override { return raw_; }
    void WriteRaw(const uint8_t* data, int length) override { g_log.append(reinterpret_cast<const char*>(data), size_t(length)); }
    void WriteText(const std::u32string& text) override { g_log += "text[" + twtest::Utf8(text) + "]"; }
    void WriteLine(const std::u32string& row, bool continues) override
    {
        g_log += "line[" + twtest::Utf8(row) + (continues ? "]+" : "]");
    }
    void WriteConnectMessage() override { g_log += "<connect>"; }
    void WriteDisconnectMessage() override { g_log += "<disconnect>"; }
    void Close() override { g_log += "<close>"; }

private:
    bool raw_;
};

Halyard::ISessionLog* OpenRecordingLog(Halyard::TermSession*, SessionConfig*, bool raw, VReportMessageParams&)
{
    return new RecordingLog(raw);
}

// One log mode and the complete log it must produce, from connect message to close.
struct LogCase {
    const char* name;
    bool raw;
    std::string logged;
};
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class SessionLogs : public RawSession, public testing::WithParamInterface<LogCase> {};

TEST_P(SessionLogs, StartOnConnectAndTakeTheRowsOrTheBytesTheEmulatorReceived)
{
    g_log.clear();
    // The factory and both options must be set before connecting, because the log starts with the
    // connection.
    Halyard::SetSessionLogFactory(&OpenRecordingLog);
    Terminal().m_startLogOnConnect.SetValue(true);
    Terminal().m_rawLog.SetValue(GetParam().raw);
    SocatPeer host(SocatPeer::Mode::Exec);
    // A row that wraps at 80 columns, then a short one.
    host.SetScript("send " + twtest::Hex(std::string(85, 'w') + "\r\nab\x1b[1mc\r\n") + "\nclose\n");
    TW_START_PEER_OR_SKIP(host);
    // The host closes right after sending, so the connected state may be gone before it could be
    // waited for; the test waits for the disconnected one instead.
    StartConnect(host.port());
    ASSERT_TRUE(session->WaitState(Halyard::kStateDisconnected)) << session->ScreenText();
    EXPECT_EQ(g_log, GetParam().logged);
    // By now the log has been closed and the session no longer holds it.
    EXPECT_EQ(session->GetSessionLog(), nullptr);
    Halyard::SetSessionLogFactory(nullptr);
}

// The same 85 letters the host sends: at 80 columns they make a full row, logged with a "+", and a
// row of five.
const std::string kWrapped(85, 'w');

// The text log has the rows as displayed, so the bold sequence inside "ab...c" is gone and "abc"
// is left. The raw log keeps that sequence and the line ends as received.
INSTANTIATE_TEST_SUITE_P(
    Session, SessionLogs,
    testing::Values(LogCase{"Text", false,
                            "<connect>line[" + kWrapped.substr(0, 80) + "]+line[" + kWrapped.substr(80) +
                                "]line[abc]<disconnect><close>"},
                    LogCase{"Raw", true, "<connect>" + kWrapped + "\r\nab\x1b[1mc\r\n<disconnect><close>"}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// A host that floods: seq's numbers, then what `after` prints, and closes.
// The session takes the flood in turns of many passes; every consumer of
// the passes still sees every byte, in order.
const int kFloodLines = 100000;   // about 590 KB, twice the stream's bound and more

std::string FloodLines()
{
    std::string all;
    // Numbers up to 100000 with their newlines come to 18 + 270 + 3600 + 45000 + 540000 + 7 =
    // 588895 bytes. The line end is a bare newline, as seq writes it and the raw log keeps it.
    for (int i = 1; i <= kFloodLines; ++i)
        all += std::to_string(i) + "\n";
    return all;
}

// The offset of the first byte where the texts differ.
size_t Mismatch(const std::string& a, const std::string& b)
{
    // If one text is the beginning of the other, the result is the shorter length: "ab" against
    // "abc" gives 2. For equal texts it is their common size.
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// The host is a member because it must live on after Flood returns, while the test reads the
// output.
class FloodedSession : public RawSession {
protected:
    void Flood(const std::string& before, const std::string& after)
    {
        // before is run as shell commands ahead of seq. after becomes printf's format inside
        // single quotes, so it has to use printf escapes and can't contain a single quote.
        std::string script = dir.Write("flood.sh", "#!/bin/sh\n" + before + "seq 1 " + std::to_string(kFloodLines) +
                                                       "\nprintf '" + after + "'\n", 0700);
        host.reset(new SocatPeer(SocatPeer::Mode::Exec, 0, script));
        // A skip here returns from Flood only. Callers therefore check IsSkipped and
        // HasFatalFailure before they touch the session.
        TW_START_PEER_OR_SKIP(*host);
        Open(host->port());
    }
    std::unique_ptr<SocatPeer> host;
};

TEST_F(FloodedSession, TheRawLogHasEveryByteBeforeAZmodemStartAndTheTransferEveryByteFromIt)
{
    g_log.clear();
    Halyard::SetSessionLogFactory(&OpenRecordingLog);
    Terminal().m_startLogOnConnect.SetValue(true);
    Terminal().m_rawLog.SetValue(true);
    // The header is written in octal, which the shell's printf understands: \030 is 0x18, \212 is
    // 0x8a and \021 is 0x11. "after" shows that bytes behind the header go to the transfer too.
    Flood("", "**\\030B00000000000000\\r\\212\\021after");
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string rest = std::string(kZmodemHeader) + "after";
    ASSERT_TRUE(PumpUntil([&] { return g_transferBytes.size() >= rest.size(); }, 120000)) << g_log.size();
    EXPECT_EQ(g_transfers, 1);
    EXPECT_EQ(g_transferBytes, rest) << twtest::Hex(g_transferBytes);
    const std::string logged = "<connect>" + FloodLines();
    EXPECT_EQ(g_log.compare(0, logged.size(), logged), 0) << "differs at byte " << Mismatch(g_log, logged);
    // The search starts behind the expected text, where header bytes would stand if the log had
    // taken them.
    EXPECT_EQ(g_log.find("**", logged.size()), std::string::npos) << "nothing of the header is logged";
    Halyard::SetSessionLogFactory(nullptr);
}

TEST_F(FloodedSession, ATextCaptureHasEveryLineInOrder)
{
    // The host waits for our word, so that the capture sees the flood from its start.
    Flood("read go\n", "end\\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(session->StartCapture(dir.File("capture").c_str(), false, false));
    // This line ends the script's "read go", so the flood starts only now that the capture is
    // open.
    session->WriteRaw(reinterpret_cast<const uint8_t*>("go\n"), 3);
    // The close ends the capture, after the last pass.
    ASSERT_TRUE(session->WaitState(Halyard::kStateDisconnected, 120000)) << session->ScreenText();
    // The host sends bare newlines, but the text capture ends each line with CR LF, so the
    // expected text can't come from FloodLines.
    std::string expected;
    for (int i = 1; i <= kFloodLines; ++i)
        expected += std::to_string(i) + "\r\n";
    expected += "end\r\n";
    std::string captured = twtest::ReadFileContents(dir.File("capture"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of more than half a
    // megabyte; the sizes and the first differing offset are reported instead.
    EXPECT_TRUE(captured == expected) << captured.size() << " bytes, differing at byte " << Mismatch(captured, expected);
}

// A raw session to a host that says "bye" and closes, again on every connection.
class Reconnect : public RawSession {
protected:
    // The base SetUp creates the configuration and turns reconnecting off, so it has to run before
    // this one turns it on.
    void SetUp() override
    {
        RawSession::SetUp();
        // Each run adds a line to the connections file before it says "bye", so the host's side
        // counts the connections independently of the screen.
        script = dir.Write("bye.sh", "#!/bin/sh\necho x >> '" + dir.File("connections") + "'\necho bye\n", 0700);
        Terminal().m_autoReconnect.SetValue(1);
        GetGlobalConfig()->SetNumber("Auto Reconnect Interval", 3);
    }
    int Connections()
    {
        std::string lines = twtest::ReadFileContents(dir.File("connections"));
        return int(std::count(lines.begin(), lines.end(), '\n'));
    }
    int Count(const std::string& text)
    {
        std::string screen = session->ScreenText();
        int n = 0;
        for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1))
            ++n;
        return n;
    }
    // The most countdown lines that follow one "bye" before the next: one
    // when each count replaces the line before, however far the reconnects
    // went while the machine was busy.
    int CountdownLinesAfterOneBye()
    {
        // Splits the screen at each "bye" and counts the countdown lines in each part. Two
        // connections with one countdown line each give 1, but a countdown from 3 to 1 that added
        // lines would give 3.
        std::string screen = session->ScreenText();
        int most = 0;
        for (size_t at = screen.find("bye\n"); at != std::string::npos;) {
            size_t next = screen.find("bye\n", at + 1);
            // The last part has no "bye" after it and runs to the end of the screen; next is then
            // npos, which also ends the loop.
            std::string part = screen.substr(at, next == std::string::npos ? std::string::npos : next - at);
            int n = 0;
            for (size_t line = part.find("Reconnecting in"); line != std::string::npos;
                 line = part.find("Reconnecting in", line + 1))
                ++n;
            most = std::max(most, n);
            at = next;
        }
        return most;
    }
    std::string script;
};

TEST_F(Reconnect, CountsDownOnOneLineReconnectsAndCtrlCCancels)
{
    SocatPeer host(SocatPeer::Mode::Exec, 0, script);
    TW_START_PEER_OR_SKIP(host);
    // The script ends at once, so only the connect is started here and the countdown text is what
    // the test waits for.
    StartConnect(host.port());
    ASSERT_TRUE(session->WaitScreen("Reconnecting in 3 seconds...")) << session->ScreenText();
    // The peer's readiness probe ran the script too.
    int first = Connections();
    EXPECT_NE(session->ScreenText().find("bye\n\nPress Ctrl+C to cancel or Enter to reconnect immediately.\n"),
              std::string::npos)
        << session->ScreenText();
    EXPECT_TRUE(session->IsCountdownRunning());
    EXPECT_TRUE(session->IsInputBlocked());
    // At 1 the count has gone through 3 and 2, so the line has been rewritten at least twice
    // before the next check counts the lines.
    ASSERT_TRUE(session->WaitScreen("Reconnecting in 1 seconds...")) << session->ScreenText();
    EXPECT_EQ(CountdownLinesAfterOneBye(), 1) << "each count replaces the line before: " << session->ScreenText();
    // The next tick reconnects; the host answers again and closes again.
    ASSERT_TRUE(PumpUntil([&] { return Connections() > first; }, 60000)) << session->ScreenText();
    // The second connection's lines follow the first's, none written over them.
    ASSERT_TRUE(PumpUntil([&] { return session->IsCountdownRunning() && Count("bye") >= 2; }, 60000))
        << session->ScreenText();
    EXPECT_EQ(CountdownLinesAfterOneBye(), 1) << session->ScreenText();
    // The first countdown's last line is still there and ends in a line break, so the second
    // connection's output began below it.
    EXPECT_NE(session->ScreenText().find("Reconnecting in 1 seconds...\n"), std::string::npos) << session->ScreenText();
    EXPECT_EQ(Count("Reconnect canceled."), 0);
    // Each countdown alerts the window; a close the system reports as an
    // error (a reset when the script's end races its output) alerts too.
    EXPECT_GE(session->doc.view.alerts, 2);
    // Ctrl+C during the countdown.
    int made = Connections();
    // This is Ctrl+C. Its effect on the countdown and on the input block is checked right away,
    // before events are pumped.
    session->Press(TestKey('C', 0x03, true));
    EXPECT_FALSE(session->IsCountdownRunning());
    EXPECT_FALSE(session->IsInputBlocked());
    EXPECT_TRUE(session->WaitScreen("seconds...\nReconnect canceled.")) << session->ScreenText();
    // Lets a reconnect that was already queued run, so that the unchanged connection count below
    // means something.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(session->HasTimer(Halyard::kTimerReconnect)) << "a reconnect is due";
    EXPECT_EQ(Connections(), made);
    EXPECT_EQ(session->doc.closes, 0) << "Close On Disconnect is off";
}

TEST_F(Reconnect, EnterDuringTheCountdownReconnectsAtOnceAndCtrlCClosesTheTabWhenAsked)
{
    // With this on, cancelling the countdown should close the tab, where the test above expects no
    // close.
    Terminal().m_closeOnDisconnect.SetValue(true);
    // A countdown so long that a reconnect at its end cannot pass for one at once.
    GetGlobalConfig()->SetNumber("Auto Reconnect Interval", 60);
    SocatPeer host(SocatPeer::Mode::Exec, 0, script);
    TW_START_PEER_OR_SKIP(host);
    StartConnect(host.port());
    ASSERT_TRUE(session->WaitScreen("Reconnecting in 60 seconds...")) << session->ScreenText();
    int first = Connections();
    EXPECT_EQ(session->doc.closes, 0) << "a pending reconnect keeps the tab";
    // Started before the key press, so the measured time includes the whole reconnect.
    QElapsedTimer sinceEnter;
    sinceEnter.start();
    session->Press(TestKey(13, 13));
    // Exactly one more connection: the next one would need another 60-second countdown, longer
    // than this wait.
    ASSERT_TRUE(PumpUntil([&] { return Connections() == first + 1; }, 50000)) << session->ScreenText();
    EXPECT_LT(sinceEnter.elapsed(), 50000) << "reconnected at the countdown's end, not at once";
    ASSERT_TRUE(PumpUntil([&] { return session->IsCountdownRunning(); }, 5000)) << session->ScreenText();
    session->Press(TestKey('C', 0x03, true));
    // Giving up the pending reconnect is what closes the tab; the closes count was still 0 while
    // one was due.
    EXPECT_EQ(session->doc.closes, 1);
}

}  // namespace
