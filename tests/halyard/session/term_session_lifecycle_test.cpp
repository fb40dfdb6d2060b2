/*
 * Checks what a session takes from its configuration and how it goes through connecting and
 * disconnecting. The first tests make a session that never connects and read back its terminal
 * type, palette, encoding, captions and the effect of changed options. The later ones connect to
 * an unusable protocol, a refused port, a local shell and a Telnet server, and judge the result by
 * state, stream and screen text. Connecting and closing finish in queued work, so these tests wait
 * while that queue runs before they look. Sessions that never got a stream end with Release(), the
 * others with EndSession().
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "session_bed.h"
#include "support/peer.h"
#include "support/socat_peer.h"

namespace {

using twtest::BedSession;
using twtest::PumpUntil;

struct TypeCase {
    const char* name;
    const char* emulation;
    // When false, `terminalType` is passed over for most emulations, though TN3270 uses it all the
    // same.
    bool useTerminalType;
    const char* terminalType;
    // What the session is expected to tell the host, letter for letter, including case.
    const char* announced;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class TerminalTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(TerminalTypes, AnnounceTheConfiguredOrEmulationName)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    TerminalConfig& terminal = config->GetTerminalConfig();
    terminal.m_emulation.SetValue(GetParam().emulation);
    terminal.m_useTerminalType.SetValue(GetParam().useTerminalType);
    terminal.m_terminalType.SetValue(GetParam().terminalType);
    BedSession* session = new BedSession(config.Get());
    EXPECT_EQ(std::string(session->GetTerminalType().GetString()), GetParam().announced);
    session->Release();
}

// The order of choice: a configured type wins if its option is on and it is not empty, otherwise
// the emulation's name is used. Both are lower-cased, so "Linux" becomes "linux" and "Xterm"
// becomes "xterm". Keepstone is announced as vt220. TN3270 goes its own way: it takes a configured
// type with the option off and keeps its capitals, or falls back to IBM-3278-2.
INSTANTIATE_TEST_SUITE_P(
    Session, TerminalTypes,
    testing::Values(TypeCase{"Tn3270", "TN3270", false, "", "IBM-3278-2"},
                    TypeCase{"Tn3270WithItsType", "TN3270", false, "IBM-3279-2-E", "IBM-3279-2-E"},
                    TypeCase{"KeepstoneIsVt220", "Keepstone", false, "", "vt220"},
                    TypeCase{"XtermLowerCased", "Xterm", false, "", "xterm"},
                    TypeCase{"ConfiguredType", "VT100", true, "Linux", "linux"},
                    TypeCase{"EmptyConfiguredTypeUsesEmulation", "VT220", true, "", "vt220"}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

TEST(TermSession, PaletteHoldsTheConfiguredColoursTheCubeAndTheGreys)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    TerminalConfig& terminal = config->GetTerminalConfig();
    // With the global colours in use, the session's own table set below would not be the one that
    // counts.
    terminal.m_useGlobalAnsiColors.SetValue(false);
    CustomColors colors = terminal.m_ansiColors.GetValue();
    // Entries 3 and 11 lie eight apart, so that the bold case below, which moves 3 up to 11, ends
    // on a colour that can be told from the plain one.
    colors.colors[3] = 0x112233;
    colors.colors[11] = 0x445566;
    terminal.m_ansiColors.SetValue(colors);
    BedSession* session = new BedSession(config.Get());
    EXPECT_EQ(session->GetPaletteColor(3), 0x112233u);
    // Colours are stored with red in the low byte. The cube puts index 16 + 36r + 6g + b at levels
    // 0, 95, 135, 175, 215 and 255, so 17 is b = 1, or 95 = 0x5F. The greys from 232 on are 8 +
    // 10n: 255 has n = 23, which gives 238 = 0xEE.
    EXPECT_EQ(session->GetPaletteColor(17), 0x5F0000u) << "blue 95 in the high byte";
    EXPECT_EQ(session->GetPaletteColor(16 + 36 * 5), 0x0000FFu) << "red 255 in the low byte";
    EXPECT_EQ(session->GetPaletteColor(232), 0x080808u);
    EXPECT_EQ(session->GetPaletteColor(255), 0xEEEEEEu);
    // One past the last entry reads as 0, and a negative index is refused on writing, so neither
    // end reaches outside the table.
    EXPECT_EQ(session->GetPaletteColor(256), 0u);
    EXPECT_FALSE(session->SetPaletteColor(-1, 1));
    // Bold moves palette entries 0 to 7 up by eight; overrides apply without a palette index.
    const uint32_t base[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    // The second argument is the palette index, -1 for none, and the last one tells foreground (0)
    // from background (1). Each base value names its own slot: colour 11 without a palette index
    // gives 13, which is base[3].
    EXPECT_EQ(session->ResolveColor(3, 3, true, base, true, 0), 0x445566u);
    EXPECT_EQ(session->ResolveColor(3, 3, false, base, true, 0), 0x112233u);
    EXPECT_EQ(session->ResolveColor(11, -1, false, base, true, 0), 13u);
    session->SetDefaultForeground(0xABCDEF);
    // The default foreground now replaces the base colour, as no palette index was given.
    EXPECT_EQ(session->ResolveColor(11, -1, false, base, true, 0), 0xABCDEFu);
    EXPECT_EQ(session->ResolveColor(11, -1, false, base, true, 1), 13u) << "the background keeps its base";
    session->Release();
}

TEST(TermSession, AnUnknownEncodingFallsBackWithOneWarning)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    config->GetTerminalConfig().m_outputTransformer.SetValue("NO-SUCH-CODEC-9");
    BedSession* session = new BedSession(config.Get());
    // The warning is raised while the session is made but reported through the queue, so it has to
    // be waited for.
    EXPECT_TRUE(PumpUntil([&] { return !session->reports.empty(); })) << "the warning";
    twtest::UntilQueuedRan();
    ASSERT_EQ(session->reports.size(), 1u);
    EXPECT_EQ(session->reports[0], "The character encoding 'NO-SUCH-CODEC-9' is not supported on this system.  "
                                   "Using default character encoding.");
    // The fallback must leave both objects in place, not just report the bad name.
    EXPECT_NE(session->GetTransformer(), nullptr);
    EXPECT_NE(session->GetTextCodec(), nullptr);
    session->Release();
}

TEST(TermSession, CaptionsSayWhenTheSessionIsNotConnected)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    config->GetTerminalConfig().m_useTitleBar.SetValue(false);
    BedSession* session = new BedSession(config.Get());
    session->SetTitle(VString("router"), true, false);
    // The second argument of SetTitle() adds the program's name at the end of the caption; the
    // later titles pass false and go without it.
    EXPECT_EQ(std::string(session->GetCaption().GetString()), "router - not connected - Halyard");
    session->SetTitle(VString("forced"), false, true);
    // Neither forced nor an error: a title of this kind is simply passed over once a forced one is
    // set.
    session->SetTitle(VString("automatic"), false, false);
    EXPECT_EQ(std::string(session->GetTitle().GetString()), "forced") << "a forced title stays";
    EXPECT_EQ(std::string(session->GetCaption().GetString()), "forced - not connected");
    // A lower bound, because the document may be told of a title at other moments too.
    EXPECT_GE(session->doc.titles, 3);
    session->Release();
}

TEST(TermSession, ChangedOptionsApplyOnlyWhatDiffers)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    config->GetTerminalConfig().m_keymapName.SetValue("VT100");
    BedSession* session = new BedSession(config.Get());
    // Kept only to compare addresses later; a different pointer shows that the transformer was
    // made anew.
    Halyard::IEncodingTransformer* transformer = session->GetTransformer();
    VUnknownPointer<SessionConfig> same(config->Clone());
    // The result says whether the screen needs a new layout, not whether anything changed. A clone
    // with equal values needs none.
    EXPECT_FALSE(session->ApplyConfigChanges(same.Get()));
    EXPECT_EQ(session->GetTransformer(), transformer) << "an unchanged encoding keeps its transformer";
    // The session takes over the new configuration object even when no value differs, so later
    // reads go to the clone and not to the old one.
    EXPECT_EQ(session->GetConfigPtr(), same.Get());

    VUnknownPointer<SessionConfig> changed(config->Clone());
    TerminalConfig& terminal = changed->GetTerminalConfig();
    terminal.m_outputTransformer.SetValue("ISO-8859-1");
    terminal.m_keymapName.SetValue("Default");
    // One more than the present value, so the option is sure to differ whatever its default is.
    terminal.m_cursorStyle.SetValue(terminal.m_cursorStyle + 1);
    terminal.m_rows.SetValue(terminal.m_rows + 5);
    EXPECT_TRUE(session->ApplyConfigChanges(changed.Get())) << "new rows need a new layout";
    EXPECT_NE(session->GetTransformer(), transformer);
    EXPECT_EQ(session->GetCursorStyle(), int(terminal.m_cursorStyle));
    // The default map sends "\010" for Backspace.
    EXPECT_EQ(std::string(session->GetKeyArgument(8).GetString()), "\\010");
    session->Release();
}

struct ConnectFailure {
    const char* name;
    const char* protocol;
    const char* text;
};
void PrintTo(const ConnectFailure& c, std::ostream* os) { *os << c.name; }

class ConnectFailures : public testing::TestWithParam<ConnectFailure> {};

// These failures are known before any network work begins, so Connect() itself returns false and
// fills in the report. The session is left as if it had never tried, with no stream attached.
TEST_P(ConnectFailures, LeaveTheSessionDisconnectedWithTheirOwnMessage)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    // The protocol name as stored, whatever the registry holds.
    config->m_terminalProtocol.SetValue(GetParam().protocol);
    BedSession* session = new BedSession(config.Get());
    VReportMessageParams report;
    EXPECT_FALSE(session->Connect(report));
    // Compared without the line end that the report's full text may carry.
    EXPECT_EQ(std::string(report.GetTextNoNewline()), GetParam().text);
    EXPECT_EQ(session->GetState(), Halyard::kStateDisconnected);
    EXPECT_FALSE(session->GetStream());
    session->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Session, ConnectFailures,
    testing::Values(ConnectFailure{"UnknownProtocol", "Carrier Pigeon", "Unknown connection protocol: Carrier Pigeon"},
                    ConnectFailure{"NoTerminalStream", "Streamless", "The Streamless protocol has no terminal connection."}),
    [](const testing::TestParamInfo<ConnectFailure>& info) { return std::string(info.param.name); });

TEST(TermSession, ARefusedConnectionShowsItsRealReasonAndNoCountdownWithoutAutoReconnect)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    config->GetTerminalConfig().m_autoReconnect.SetValue(0);
    IConnectConfig* raw = config->GetTerminalConnectConfig();
    raw->SetHostName("127.0.0.1");
    // The port is picked as free, so nothing should be listening there and the system refuses the
    // connection.
    raw->SetPort(uint16_t(twtest::FreeLoopbackPort()));
    BedSession* session = new BedSession(config.Get());
    VReportMessageParams report;
    // True means only that the attempt has started. The refusal comes later through the queue,
    // which is why the state is still Connecting on the next line and why the reason shows on the
    // screen and not in `report`.
    ASSERT_TRUE(session->Connect(report)) << report.GetText();
    EXPECT_EQ(session->GetState(), Halyard::kStateConnecting);
    ASSERT_TRUE(session->WaitState(Halyard::kStateDisconnected));
    ASSERT_TRUE(session->WaitScreen("refused")) << session->ScreenText();
    EXPECT_EQ(session->GetTabState(), Halyard::kTabDisconnected);
    EXPECT_FALSE(session->IsCountdownRunning());
    EXPECT_EQ(session->doc.view.alerts, 1) << "an error alerts the main window";
    twtest::EndSession(session);
}

TEST(TermSession, ALocalShellConnectsToState4AndDisconnectsBackTo1)
{
    twtest::TempDir home("tw-session-home");
    static std::string s_home;
    // Static, because the lookup lambda below captures nothing and can read only what outlives
    // this scope.
    s_home = home.path();
    Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
        account.shell = "/bin/sh";
        account.home = s_home;
        return true;
    });
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Local Shell"));
    // Turned on so that the end of the test means something: with it off, a missing countdown
    // after the disconnect would prove nothing.
    config->GetTerminalConfig().m_autoReconnect.SetValue(1);
    BedSession* session = new BedSession(config.Get());
    VReportMessageParams report;
    ASSERT_TRUE(session->Connect(report)) << report.GetText();
    ASSERT_TRUE(session->WaitState(Halyard::kStateConnected)) << session->GetState() << session->ScreenText();
    EXPECT_TRUE(session->IsConnected());
    EXPECT_TRUE(session->WasConnected());
    EXPECT_EQ(session->GetTabState(), Halyard::kTabConnected);
    EXPECT_EQ(std::string(session->GetTitle().GetString()), "host") << "the tab manager's title";
    std::string elapsed = session->GetElapsedText().GetString();
    // Three spaces and 00:00:0x make eleven characters. The last digit is left out of the
    // comparison, as a second or more may have passed since connecting.
    EXPECT_EQ(elapsed.size(), 11u);
    EXPECT_EQ(elapsed.compare(0, 10, "   00:00:0"), 0) << elapsed;
    GetGlobalConfig()->SetFlag("Never Show Seconds", true);
    // Six spaces and five characters are again eleven, so the text keeps its width when the
    // seconds go.
    EXPECT_EQ(std::string(session->GetElapsedText().GetString()), "      00:00");
    // The flag belongs to the whole process and would otherwise carry over into later tests.
    GetGlobalConfig()->SetFlag("Never Show Seconds", false);
    wchar_t command[] = L"echo $((6*7))\r";
    EXPECT_EQ(session->SendText(command, int(wcslen(command))), int(wcslen(command)));
    // The answer's line, after the prompt or on a line of its own: the
    // echoed command holds no "42".
    ASSERT_TRUE(session->WaitScreen("42\n")) << session->ScreenText();
    // A resize reaches the shell's terminal.
    session->Resize(30, 100, 500, true);
    // The session's own numbers change at once; only the answer of stty below proves that the
    // shell's terminal was told.
    EXPECT_EQ(session->GetRows(), 30);
    EXPECT_EQ(session->GetColumns(), 100);
    wchar_t size[] = L"stty size\r";
    session->SendText(size, int(wcslen(size)));
    ASSERT_TRUE(session->WaitScreen("30 100\n")) << session->ScreenText();
    // A disconnect by the user starts no countdown, even with automatic reconnect on.
    session->Disconnect();
    // Three waits in this order: for the state, for the stream to be let go, and for work queued
    // by then. A reconnect set off by the disconnect would have its timer by the end of them.
    ASSERT_TRUE(session->WaitState(Halyard::kStateDisconnected));
    ASSERT_TRUE(PumpUntil([&] { return !session->GetStream(); }));
    twtest::UntilQueuedRan();
    EXPECT_FALSE(session->HasTimer(Halyard::kTimerReconnect)) << "a reconnect is due";
    EXPECT_FALSE(session->IsCountdownRunning());
    EXPECT_EQ(session->ScreenText().find("Reconnecting"), std::string::npos) << session->ScreenText();
    EXPECT_EQ(session->GetTabState(), Halyard::kTabDisconnected);
    // The lookup is cleared only after the session that uses it has ended.
    twtest::EndSession(session);
    Halyard::LocalStream::SetAccountLookup(nullptr);
}

TEST(TermSession, TheCursorWalkSendsCursorKeysUntilTheShellsCursorIsThere)
{
    twtest::TempDir home("tw-walk-home");
    static std::string s_shell, s_home;
    s_home = home.path();
    // The walk needs a shell that edits its line and moves the cursor on arrow keys, hence bash.
    // The fixed prompt and the skipped startup files keep the columns below predictable.
    s_shell = home.Write("bash.sh", "#!/bin/sh\nexec env PS1='> ' bash --norc --noprofile\n", 0700);
    Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
        account.shell = s_shell;
        account.home = s_home;
        return true;
    });
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Local Shell"));
    BedSession* session = new BedSession(config.Get());
    VReportMessageParams report;
    ASSERT_TRUE(session->Connect(report)) << report.GetText();
    ASSERT_TRUE(session->WaitScreen(">")) << session->ScreenText();
    wchar_t line[] = L"echo abcdef";
    session->SendText(line, int(wcslen(line)));
    // Waits for the echo of the whole line, as the cursor's column is right only once the shell
    // has drawn it.
    ASSERT_TRUE(session->WaitScreen("> echo abcdef")) << session->ScreenText();
    int row = session->GetCursorRow();
    // Two columns of prompt and eleven of text, counted from 0.
    ASSERT_EQ(session->GetCursorColumn(), 13);
    // Four cells to the left. The prompt takes columns 0 and 1 and "echo " 2 to 6, so 'a' is at 7
    // and 'c' at 9, where the X will go in.
    session->MoveCursorTo(row, 9);
    ASSERT_TRUE(PumpUntil([&] { return !session->IsCursorWalking(); })) << session->GetCursorColumn();
    EXPECT_EQ(session->GetCursorColumn(), 9);
    wchar_t insert[] = L"X\r";
    session->SendText(insert, 2);
    // The leading newline matters: the command line itself now reads "> echo abXcdef" and would
    // match without it. Only the shell's output starts a line with this word.
    EXPECT_TRUE(session->WaitScreen("\nabXcdef\n")) << session->ScreenText();
    twtest::EndSession(session);
    Halyard::LocalStream::SetAccountLookup(nullptr);
}

TEST(TermSession, ATelnetSessionAnnouncesItsTerminalTypeAndSizeAndTypedKeysRunCommands)
{
    if (access("/usr/sbin/telnetd", X_OK) != 0)
        TW_SKIP_WITHOUT_PEER("no /usr/sbin/telnetd (inetutils-telnetd)");
    twtest::SocatPeer telnetd(twtest::SocatPeer::Mode::Exec, 0, "/usr/sbin/telnetd -h -E /bin/bash");
    TW_START_PEER_OR_SKIP(telnetd);
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Telnet"));
    config->GetTerminalConfig().m_emulation.SetValue("Xterm");
    IConnectConfig* telnet = config->GetTerminalConnectConfig();
    telnet->SetHostName("127.0.0.1");
    telnet->SetPort(uint16_t(telnetd.port()));
    // Makes the stream write its negotiation to the screen, which the check for "SENT will
    // TERMINAL TYPE" below depends on.
    telnet->SetTraceLevel(1);
    // 30 rows and 100 columns from the start, so the size that stty prints has to come from the
    // Telnet negotiation; no resize follows.
    BedSession* session = new BedSession(config.Get(), 30, 100);
    VReportMessageParams report;
    ASSERT_TRUE(session->Connect(report)) << report.GetText();
    ASSERT_TRUE(session->WaitState(Halyard::kStateConnected)) << session->ScreenText();
    // Typed keys go to the shell once it asks for them.
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(session->ScreenText()); }, 20000))
        << "the shell's prompt\n" << session->ScreenText();
    // A letter's key code is its capital, so 'e' is pressed as code 'E' with the character 'e',
    // and the CR goes as code 13, the Enter key.
    for (char c : std::string("echo T=$TERM; stty size\r"))
        session->Press(twtest::TestKey(c == '\r' ? 13 : uint32_t(toupper(c)), uint16_t(c)));
    // The echoed command holds "T=$TERM" and so cannot match; the answer shows that type and size
    // both reached the server.
    ASSERT_TRUE(session->WaitScreen("T=xterm\n30 100\n")) << session->ScreenText();
    for (char c : std::string("exit\r"))
        session->Press(twtest::TestKey(c == '\r' ? 13 : uint32_t(toupper(c)), uint16_t(c)));
    // Here the far end closes: the shell's exit ends the server, and the session has to notice
    // that by itself.
    ASSERT_TRUE(session->WaitState(Halyard::kStateDisconnected)) << session->ScreenText();
    EXPECT_FALSE(session->GetStream());
    // The stream's trace lines and the session's own are shown as if received.
    EXPECT_NE(session->ScreenText().find("SENT will TERMINAL TYPE"), std::string::npos) << session->ScreenText();
    // The close's own line may come a moment after the state changes, and
    // after a long prompt (the shell starts in the build folder) it wraps.
    auto unwrapped = [session] {
        std::string text = session->ScreenText();
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text;
    };
    EXPECT_TRUE(twtest::PumpUntil(
        [&] { return unwrapped().find("[LOCAL] : Stream has closed [CLOSE_TYPE_NONSPECIFIC]") != std::string::npos; },
        10000))
        << session->ScreenText();
    twtest::EndSession(session);
}

}  // namespace
