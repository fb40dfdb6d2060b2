/*
 * Drives a session with simulated keys and text and checks, for the most part, the exact bytes
 * that come out at the far end. The fixture starts a shell script that puts its terminal in raw
 * mode, prints "ready" and copies its input to a file; a test sets its options, opens the session,
 * sends input and polls that file while the session's queued work runs. Bytes arrive in the order
 * sent, so tests that expect silence send one more known byte and check that it follows directly.
 * The tests outside the fixture use sessions that never connect and look at key map, chat history,
 * find position and monitor state.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "session_bed.h"
#include "support/hex_text.h"
#include "support/temp_dir.h"

namespace {

using twtest::BedSession;
using twtest::PumpUntil;
using twtest::TestKey;

// Key codes, not characters: 46 is also the ASCII code of '.'. That is why a TestKey takes its
// character as a second argument, given as 0 for keys such as Delete and F1.
const uint32_t kVkBack = 8, kVkEnter = 13, kVkDelete = 46, kVkF1 = 0x70;

// A local shell whose terminal is raw and whose every byte lands in a file:
// what the session sent, exactly.
class KeyBytes : public testing::Test {
protected:
    void SetUp() override
    {
        // The script switches to raw mode before it prints "ready", and Open() waits for that
        // word, so no key is sent while the terminal would still echo it or turn a CR into a
        // newline. Bytes sent before cat has opened the file wait in the terminal.
        s_shell = home.Write("record.sh",
                             "#!/bin/sh\nstty raw -echo\nprintf ready\nexec cat > '" + home.File("keys") + "'\n", 0700);
        s_home = home.path();
        // The lambda captures nothing, so the values it hands out have to live in statics, filled
        // in above before a session can ask for the account.
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = s_shell;
            account.home = s_home;
            return true;
        });
        config = VUnknownPointer<SessionConfig>(twtest::NewSessionConfig("Local Shell"));
    }
    void TearDown() override
    {
        // The session ends first, while the account lookup and the folder its shell writes into
        // are still there.
        twtest::EndSession(session);
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    TerminalConfig& Terminal() { return config->GetTerminalConfig(); }
    // Builds the session from the configuration as it stands, so options that matter at the start
    // must be set before this call. A failed ASSERT in here leaves only Open(), not the test that
    // called it.
    void Open()
    {
        session = new BedSession(config.Get());
        VReportMessageParams report;
        ASSERT_TRUE(session->Connect(report)) << report.GetText();
        ASSERT_TRUE(session->WaitScreen("ready")) << session->ScreenText();
    }
    std::string Recorded() { return twtest::ReadFileContents(home.File("keys")); }
    // Compares the whole file, so a stray byte before the expected ones makes the wait run out
    // after 5000 ms. It returns at the first match and cannot tell of bytes that come later; for
    // those a test has to send a further byte and wait again.
    bool WaitRecorded(const std::string& bytes)
    {
        return PumpUntil([&] { return Recorded() == bytes; }, 5000);
    }

    static std::string s_shell, s_home;
    twtest::TempDir home{"tw-keys"};
    VUnknownPointer<SessionConfig> config;
    BedSession* session = nullptr;
};

std::string KeyBytes::s_shell, KeyBytes::s_home;

struct KeyCase {
    const char* name;
    std::function<void(TerminalConfig&)> setup;
    TestKey key;
    // A C string ends at its first NUL, so a key that sends the NUL byte cannot be spelled out
    // here. An empty entry is taken for that one byte, which also means that no entry can ask for
    // "nothing sent".
    const char* bytes;
};
// GoogleTest finds this overload by argument lookup and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Works on a copy and returns it, so a table entry can set the flag within one expression.
TestKey Extended(TestKey key)
{
    key.extended = true;
    return key;
}

// The TestKey arguments are key code, character, Ctrl and Alt. Two values worked out: eight-bit
// mode sets the top bit of the character, so Alt+x is 0x78 + 0x80 = 0xF8; Ctrl+Q is 0x51 & 0x1F =
// 0x11, and Meta puts ESC in front of it.
const KeyCase kKeyCases[] = {
    {"EmacsAltXSendsEscX", [](TerminalConfig& t) { t.m_emacsMode.SetValue(true); }, TestKey('X', 'x', false, true),
     "\x1bx"},
    {"EmacsEightBitAltXSendsF8",
     [](TerminalConfig& t) {
         t.m_emacsMode.SetValue(true);
         t.m_emacsMode8Bit.SetValue(true);
     },
     TestKey('X', 'x', false, true), "\xf8"},
    {"AltXWithoutEmacsIsPlain", [](TerminalConfig&) {}, TestKey('X', 'x', false, true), "x"},
    {"MapBackspaceSends7F", [](TerminalConfig& t) { t.m_mapBackspace.SetValue(true); }, TestKey(kVkBack, 8), "\x7f"},
    {"MetaBackspaceSendsEsc7F",
     [](TerminalConfig& t) {
         // Both options act on the one key: the mapping turns 08 into 7F, and Emacs mode puts ESC
         // in front because Alt is held.
         t.m_mapBackspace.SetValue(true);
         t.m_emacsMode.SetValue(true);
     },
     TestKey(kVkBack, 8, false, true), "\x1b\x7f"},
    {"UnmappedBackspaceTakesTheKeyMapsString", [](TerminalConfig& t) { t.m_mapBackspace.SetValue(false); },
     TestKey(kVkBack, 8), "\x08"},
    {"MapDeleteSends08", [](TerminalConfig& t) { t.m_mapDelete.SetValue(true); }, Extended(TestKey(kVkDelete, 0)),
     "\x08"},
    {"NewlineModeEnterSendsCrLf", [](TerminalConfig& t) { t.m_newlineMode.SetValue(true); }, TestKey(kVkEnter, 13),
     "\r\n"},
    {"EnterSendsCr", [](TerminalConfig& t) { t.m_newlineMode.SetValue(false); }, TestKey(kVkEnter, 13), "\r"},
    {"CtrlSpaceSendsNulFromTheKeyMap", [](TerminalConfig&) {}, TestKey(' ', ' ', true), ""},
    {"UnmappedCtrlLetterWithMetaSendsEscAndControl",
     [](TerminalConfig& t) {
         t.m_emacsMode.SetValue(true);
         // Ctrl and Alt held together are also what AltGr looks like on Windows-style keyboards.
         // With this option off the pair counts as Ctrl plus Meta.
         t.m_preserveAltGr.SetValue(false);
     },
     TestKey('Q', 0x11, true, true), "\x1b\x11"},
};

class KeyTable : public KeyBytes, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, SendsTheBytesOfTheKey)
{
    // The setup has to come before Open(), which makes the session from this configuration.
    GetParam().setup(Terminal());
    Open();
    session->Press(GetParam().key);
    std::string expected = GetParam().bytes;
    if (expected.empty())
        expected.assign(1, '\0');
    EXPECT_TRUE(WaitRecorded(expected)) << twtest::Hex(Recorded()) << " instead of " << twtest::Hex(expected);
}

INSTANTIATE_TEST_SUITE_P(Session, KeyTable, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(KeyBytes, APauseEscapeSendsTheRestOneSecondLater)
{
    Open();
    // Taken after Open(), so the time the shell needs to start is not counted.
    auto start = std::chrono::steady_clock::now();
    session->SendKeyString(VString("abc\\pdef"), false);
    ASSERT_TRUE(WaitRecorded("abc"));
    auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitRecorded("abcdef"));
    auto second = std::chrono::steady_clock::now();
    EXPECT_LT(first - start, std::chrono::milliseconds(900)) << "the first part goes at once";
    // Measured from `start` and not from `first`: polling may notice "abc" late, and the gap
    // between the two arrivals would then look shorter than the pause really was.
    EXPECT_GE(second - start, std::chrono::milliseconds(950)) << "the rest waits for the pause";
}

TEST_F(KeyBytes, EscapesBecomeTheirBytes)
{
    Open();
    // Step by step: \t is a tab, \e is ESC, \101 is octal for 65 or 'A', \377 is 255, the doubled
    // backslash gives one, and the lone backslash at the end, with nothing to escape, is dropped.
    session->SendEscapedString(VString("a\\tb\\e\\101\\377\\\\z\\"), false);
    // The literal is split because 'A' is a hex digit: written in one piece, "\x1bA" would be read
    // as a single escape.
    EXPECT_TRUE(WaitRecorded("a\tb\x1b" "A\xff\\z")) << twtest::Hex(Recorded());
}

TEST_F(KeyBytes, LocalFlowControlKeepsCtrlSAndCtrlQFromTheHost)
{
    Open();
    session->SetLocalFlowControl(true);
    session->Press(TestKey('S', 0x13, true));
    EXPECT_TRUE(session->IsFlowStopped());
    session->Press(TestKey('Q', 0x11, true));
    EXPECT_FALSE(session->IsFlowStopped());
    session->Press(TestKey('Z', 'z'));
    // The file holding "z" alone shows that neither 0x13 nor 0x11 went out, since both keys were
    // pressed before it.
    ASSERT_TRUE(WaitRecorded("z")) << twtest::Hex(Recorded());
    // Without it they are sent.
    session->SetLocalFlowControl(false);
    session->Press(TestKey('S', 0x13, true));
    EXPECT_TRUE(WaitRecorded("z\x13")) << twtest::Hex(Recorded());
}

TEST_F(KeyBytes, ALockedSessionRefusesInputUntilUnlockedWithTheExactText)
{
    Open();
    session->Lock(VString("Open Sesame"));
    EXPECT_EQ(session->GetTabState(), Halyard::kTabLocked);
    session->Press(TestKey('A', 'a'));
    wchar_t text[] = L"bc";
    // A caller cannot tell from the result that the text was dropped: a locked session returns the
    // full length, just as a successful send does.
    EXPECT_EQ(session->SendText(text, 2), 2) << "the length, sending nothing";
    EXPECT_EQ(session->ExecuteFunction(Halyard::kKeyCursorUp), 0);
    // Only the case differs from the lock text. The failed try must leave the lock in place.
    EXPECT_FALSE(session->Unlock(VString("open sesame")));
    EXPECT_TRUE(session->IsLocked());
    // A forced send (the anti-idle string) still goes.
    wchar_t forced[] = L"F";
    EXPECT_EQ(session->SendTextForce(forced, 1), 1);
    // "F" standing alone also proves that the key, the text and the cursor function before it sent
    // nothing.
    ASSERT_TRUE(WaitRecorded("F")) << twtest::Hex(Recorded());
    EXPECT_TRUE(session->Unlock(VString("Open Sesame")));
    EXPECT_EQ(session->GetTabState(), Halyard::kTabConnected);
    session->Press(TestKey('A', 'a'));
    EXPECT_TRUE(WaitRecorded("Fa")) << twtest::Hex(Recorded());
}

TEST_F(KeyBytes, TheSessionsOwnKeyMapShadowsTheEmulationMap)
{
    Terminal().m_keymap.SetEntry(kVkF1, Halyard::kFunctionSend, "own\\r");
    Terminal().m_keymapName.SetValue("VT100");
    Open();
    EXPECT_EQ(session->GetKeyFunction(kVkF1), Halyard::kFunctionSend);
    // The map keeps the argument as written, with the backslash and the r as two characters. They
    // become a CR only when the key is pressed.
    EXPECT_EQ(std::string(session->GetKeyArgument(kVkF1).GetString()), "own\\r");
    session->Press(TestKey(kVkF1, 0));
    ASSERT_TRUE(WaitRecorded("own\r")) << twtest::Hex(Recorded());
    // The setters write the emulation map, which the session's own entry still shadows.
    session->SetKeyFunction(kVkF1, Halyard::kFunctionDisabled);
    EXPECT_EQ(session->GetKeyFunction(kVkF1), Halyard::kFunctionSend);
    // Function 0 removes the session's own say over the key, so the lookup goes on to the
    // emulation map and finds the entry written above. The open session sees the change at once,
    // without new options being applied.
    Terminal().m_keymap.SetFunction(kVkF1, 0);
    EXPECT_EQ(session->GetKeyFunction(kVkF1), Halyard::kFunctionDisabled);
    session->Press(TestKey(kVkF1, 0));
    // F1 should send nothing, which cannot be waited for; the "b" right after the earlier bytes
    // proves it.
    session->Press(TestKey('B', 'b'));
    EXPECT_TRUE(WaitRecorded("own\rb")) << "a disabled key sends nothing: " << twtest::Hex(Recorded());
}

TEST_F(KeyBytes, TheAntiIdleStringGoesAfterTheIdleTimeoutEvenWhenLocked)
{
    Terminal().m_idleCheck.SetValue(true);
    Terminal().m_idleTimeout.SetValue(2);
    Terminal().m_idleString.SetValue("ping\\r");
    Open();
    session->Lock(VString("x"));
    // Each call counts one idle second and sends once the count exceeds the timeout of 2: the
    // counts 1 and 2 stay silent, the third call makes 3 and sends. Calling it directly spares the
    // test the real seconds.
    session->SendAntiIdle();
    session->SendAntiIdle();
    twtest::UntilQueuedRan();
    EXPECT_EQ(Recorded(), "") << "two idle seconds do not exceed the timeout";
    session->SendAntiIdle();
    // Only one: the two seconds before sent nothing.
    ASSERT_TRUE(WaitRecorded("ping\r")) << twtest::Hex(Recorded());
    // Every send starts the count again.
    session->SendAntiIdle();
    session->SendAntiIdle();
    // A byte written after them arrives after anything they sent.
    ASSERT_EQ(session->WriteRaw(reinterpret_cast<const uint8_t*>("!"), 1), 1);
    EXPECT_TRUE(WaitRecorded("ping\r!")) << twtest::Hex(Recorded());
}

// A local shell whose host side is asking for a password it does not echo.
class PromptingLocalStream : public Halyard::LocalStream {
public:
    using LocalStream::LocalStream;
    bool IsPromptingWithEchoOff() override { return prompting; }
    // A plain field, so that the test can end the prompt while the session is running.
    bool prompting = true;
};

TEST_F(KeyBytes, LocalEchoLeavesOutWhatAnswersAHiddenPrompt)
{
    Terminal().m_localEcho.SetValue(true);
    session = new BedSession(config.Get());
    // Attached by hand, because Connect() as used in Open() makes its own stream from the
    // configured protocol and could not be given this one.
    PromptingLocalStream* stream = new PromptingLocalStream(session);
    session->AttachStream(stream);
    ASSERT_TRUE(stream->Connect());
    ASSERT_TRUE(session->WaitScreen("ready")) << session->ScreenText();
    // The word goes in two ways, one letter as a key press and the rest as text, because the echo
    // must be held back on both.
    session->Press(TestKey('S', 's'));
    wchar_t secret[] = L"ecret";
    session->SendText(secret, 5);
    ASSERT_TRUE(WaitRecorded("secret")) << twtest::Hex(Recorded());
    stream->prompting = false;
    session->Press(TestKey('V', 'v'));
    ASSERT_TRUE(WaitRecorded("secretv"));
    // The script has turned the terminal's echo off, so the "v" after "ready" can only come from
    // the session's local echo.
    ASSERT_TRUE(session->WaitScreen("readyv")) << session->ScreenText();
    EXPECT_EQ(session->ScreenText().find("secret"), std::string::npos) << session->ScreenText();
    // The test keeps its own reference until here because it still writes `prompting` after the
    // session has taken the stream.
    stream->Release();
}

// A paste that sends its text in steps of two characters, one a written notice.
class StepPaste : public Halyard::IPasteOperation {
public:
    StepPaste(Halyard::TermSession* session, const std::u32string& text) : session_(session), text_(text) {}
    bool Step() override
    {
        // Both ends are clamped to the text's length, as an iterator past the end is undefined.
        // "CLIPBOARD" has nine characters and goes as CL, IP, BO, AR, D: the last step runs from 8
        // to min(10, 9) = 9.
        std::wstring part(text_.begin() + long(std::min(at_, text_.size())),
                          text_.begin() + long(std::min(at_ + 2, text_.size())));
        // The position moves only when the session took the text, so a refused piece is offered
        // again at the next step.
        if (!part.empty() && session_->SendText(part.c_str(), int(part.size())) > 0)
            at_ += part.size();
        return IsFinished();
    }
    bool IsFinished() override { return at_ >= text_.size(); }

private:
    Halyard::TermSession* session_;
    std::u32string text_;
    size_t at_ = 0;
};

Halyard::IPasteOperation* MakeStepPaste(Halyard::TermSession* session, const std::u32string& text, bool)
{
    return new StepPaste(session, text);
}

TEST_F(KeyBytes, AClipboardEscapePastesAndTheRestWaitsForThePastesEnd)
{
    Halyard::SetPasteFactory(&MakeStepPaste);
    Open();
    session->doc.view.clipboard = U"CLIPBOARD";
    // The "<" goes at once, \v starts the paste, and ">" has to wait. Sent without waiting, it
    // would land in front of the clipboard's text or in the middle of it.
    session->SendEscapedString(VString("<\\v>"), false);
    EXPECT_TRUE(session->IsPasting());
    // One paste at a time: a second one is refused while the first runs.
    session->StartPaste(new StepPaste(session, U"zz"));
    ASSERT_TRUE(PumpUntil([&] { return !session->IsPasting(); }));
    EXPECT_TRUE(WaitRecorded("<CLIPBOARD>")) << twtest::Hex(Recorded());
    // A clipboard without text in the configured format is reported, and the walk goes on.
    GetGlobalConfig()->SetText("Clipboard Data Format", "UTF8_STRING");
    session->doc.view.hasClipboard = false;
    session->SendEscapedString(VString("\\v!"), false);
    EXPECT_TRUE(WaitRecorded("<CLIPBOARD>!")) << twtest::Hex(Recorded());
    ASSERT_EQ(session->reports.size(), 1u);
    EXPECT_EQ(session->reports[0], "Could not get UTF8_STRING format data from the clipboard.");
    // The factory is shared by the whole process, so it is put back for the tests that follow.
    Halyard::SetPasteFactory(nullptr);
}

// A long string a key sends fills the line while the shell reads nothing yet; a burst of
// keys typed then waits for the line and follows in the order typed.
TEST_F(KeyBytes, KeysTypedWhileTheLineIsFullAllArriveInOrder)
{
    const std::string go = home.File("go");
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    // Overwrites the script from SetUp() under the same name, so `s_shell` still points to it. The
    // shell now blocks on opening the pipe and leaves the terminal unread until a writer comes.
    home.Write("record.sh",
               "#!/bin/sh\nstty raw -echo\nprintf ready\nread x < '" + go + "'\nexec cat > '" + home.File("keys") +
                   "'\n",
               0700);
    Open();
    const std::string sent(200000, 'p');
    session->SendEscapedString(VString(sent.c_str()), false);
    VUnknownPointer<Halyard::TermStream> stream = session->GetStream();
    // The precondition of the whole test: without bytes still queued, the keys below would not
    // have to wait behind anything.
    ASSERT_FALSE(stream->IsWriteQueueEmpty()) << "the line is full";
    const std::string typed = "0123456789abcdefghijklmnoqrstuvwxyz";  // no 'p'
    for (char c : typed)
        session->Press(TestKey(uint32_t(toupper(c)), uint16_t(c)));
    // The shell waits on the pipe: it opens it for reading before long.
    int writer = -1;
    // Opening a pipe for writing with O_NONBLOCK fails while nobody reads it, so it can be
    // retried. A blocking open would stop this thread, which also has to run the session's queue.
    ASSERT_TRUE(PumpUntil([&] { return (writer = open(go.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10000))
        << "the shell opened the pipe";
    ASSERT_EQ(write(writer, "go\n", 3), 3);
    close(writer);
    // Waits for the size, 200000 + 35 bytes, and not for the content, so that bytes in the wrong
    // order end the wait and the comparisons below show them.
    EXPECT_TRUE(PumpUntil([&] { return Recorded().size() >= sent.size() + typed.size(); }, 30000))
        << "all arrived: " << Recorded().size() << " of " << sent.size() + typed.size() << " bytes";
    const std::string record = Recorded();
    EXPECT_EQ(record.substr(0, sent.size()), sent);
    // substr() throws when its start lies past the end; the min turns a short record into an
    // ordinary failed comparison.
    EXPECT_EQ(record.substr(std::min(record.size(), sent.size())), typed);
}

TEST_F(KeyBytes, TheMonitorToggleSaysTheServerCouldNotStart)
{
    Open();
    // The result does not identify the failure, since a locked session's ExecuteFunction() returns
    // 0 as well. The report is what tells it.
    EXPECT_EQ(session->ExecuteFunction(Halyard::kFunctionToggleMonitorServer), 0);
    ASSERT_EQ(session->reports.size(), 1u);
    EXPECT_EQ(session->reports[0], "The monitor server could not be started.");
}

TEST(TermSessionKeymap, AMissingCustomKeyMapFallsBackToTheDefaultWithItsMessage)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    config->GetTerminalConfig().m_keymapName.SetValue("Custom");
    config->GetTerminalConfig().m_keymapFilename.SetValue("/nonexistent/tw-missing.key");
    BedSession* session = new BedSession(config.Get());
    EXPECT_TRUE(twtest::PumpUntil([&] { return !session->reports.empty(); })) << "the keymap's message";
    // Lets a second message arrive, if there is one, before the count is checked.
    twtest::UntilQueuedRan();
    ASSERT_EQ(session->reports.size(), 1u);
    EXPECT_NE(session->reports[0].find("Unable to load keymap file"), std::string::npos) << session->reports[0];
    EXPECT_NE(session->reports[0].find("tw-missing.key"), std::string::npos) << session->reports[0];
    // The default map: plain Backspace sends "\010", Ctrl+Backspace "\177".
    EXPECT_EQ(std::string(session->GetKeyArgument(kVkBack).GetString()), "\\010");
    EXPECT_EQ(std::string(session->GetKeyArgument(kVkBack | Halyard::kKeyCtrl).GetString()), "\\177");
    session->Release();
}

TEST(TermSessionServices, ChatHistoryWalksNewestFirstWithinItsLimit)
{
    GetGlobalConfig()->SetNumber("Max Chat Window History", 2);
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    BedSession* session = new BedSession(config.Get());
    VString line;
    EXPECT_FALSE(session->OlderChatLine(&line));
    for (const char* sent : {"one", "two", "three"})
        session->AddChatLine(VString(sent));
    // Adding a line puts the walk back at the newest end. With a limit of two, "three" has pushed
    // out "one".
    EXPECT_TRUE(session->IsAtNewestChatLine());
    ASSERT_TRUE(session->OlderChatLine(&line));
    EXPECT_EQ(std::string(line.GetString()), "three");
    ASSERT_TRUE(session->OlderChatLine(&line));
    EXPECT_EQ(std::string(line.GetString()), "two");
    EXPECT_FALSE(session->OlderChatLine(&line)) << "the limit holds two";
    ASSERT_TRUE(session->NewerChatLine(&line));
    EXPECT_EQ(std::string(line.GetString()), "three");
    // Stepping past the newest line fails but still writes the argument: it is emptied, ready for
    // a new line.
    EXPECT_FALSE(session->NewerChatLine(&line));
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_TRUE(session->IsAtNewestChatLine());
    session->Release();
}

TEST(TermSessionServices, FindStartsAtTheBottomOrTopAfterARestart)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    BedSession* session = new BedSession(config.Get(), 10, 40);
    // The second argument picks the direction. With 0 the search starts at the last cell, which is
    // row 9, column 39 on this screen of 10 by 40.
    session->SetFindText(VString("x"), 0);
    EXPECT_EQ(session->GetFindRow(), 9);
    EXPECT_EQ(session->GetFindColumn(), 39);
    session->SetFindPosition(3, 4);
    session->SetFindText(VString("y"), 1);
    EXPECT_EQ(session->GetFindRow(), 3) << "no restart asked: the position stays";
    session->RestartFind();
    session->SetFindText(VString("y"), 1);
    // Compared with the first row the screen reports and not with 0, as rows scrolled off the top
    // may belong to the search too.
    EXPECT_EQ(session->GetFindRow(), session->GetScreen()->GetFirstRow());
    EXPECT_EQ(session->GetFindColumn(), 0);
    session->Release();
}

TEST(TermSessionServices, MonitorEventsReachTheStatusBarOnTheMainThread)
{
    VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig("Raw"));
    BedSession* session = new BedSession(config.Get());
    EXPECT_EQ(std::string(session->GetStatusBarText().GetString()), "Ready");
    // The monitor server calls from its own thread; the effects wait for the main one.
    std::thread server([&] { session->OnMonitorClientAttached(); });
    // Joined before the check, so the state below is still 0 because the call only queued its
    // work, not because it had yet to run.
    server.join();
    EXPECT_EQ(session->GetMonitorState(), 0) << "only posted";
    ASSERT_TRUE(PumpUntil([&] { return session->GetMonitorState() == 1; }));
    EXPECT_EQ(session->doc.view.status, "Monitor server connection established");
    VReportMessageParams error(0xE1040004);
    session->OnMonitorServerError(error, true);
    ASSERT_TRUE(PumpUntil([&] { return session->GetMonitorState() == 0; }));
    ASSERT_EQ(session->reports.size(), 1u);
    // rfind() with position 0 can match only at the very start, which makes this a test for the
    // prefix; the error's own text follows it.
    EXPECT_EQ(session->reports[0].rfind("Monitor server has stopped:\n", 0), 0u) << session->reports[0];
    session->SetMessageText(VString("Script says hi"));
    EXPECT_EQ(std::string(session->GetStatusBarText().GetString()), "Script says hi");
    session->Release();
}

}  // namespace
