// Scripts driving a local-shell session through hly.Screen: waits, reads and
// their time-outs, the module's own objects and texts, the error reports,
// and the ways a script is stopped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>

#include "../connection/connection_test_support.h"
#include "protocols/protocol_test_support.h"
#include "protocols/ssh2/ssh2_config.h"
#include "script_bed.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/sshd_peer.h"

namespace {

using twtest::ScriptBed;

// The output lines a script wrote into its result file.
std::string Result(ScriptBed& bed)
{
    return twtest::ReadFileContents(bed.Path("result"));
}

std::string WithResult(ScriptBed& bed, const std::string& body)
{
    return "out = open(" + std::string("'") + bed.Path("result") + "', 'w')\n" + body;
}

// The same script on a local shell and on an SSH2 session to sshd.
class ScriptSsh : public ::testing::Test {
protected:
    // A local shell, or an SSH2 session to sshd (started first), connected
    // or, without `wait`, still logging in.
    std::unique_ptr<ScriptBed> Open(bool ssh, bool wait = true)
    {
        if (!ssh) {
            std::unique_ptr<ScriptBed> bed(new ScriptBed);
            EXPECT_TRUE(bed->Connect());
            return bed;
        }
        std::unique_ptr<ScriptBed> bed(new ScriptBed(twtest::KeyLoginSession(saved_, sshd_)));
        if (!wait) {
            EXPECT_TRUE(bed->StartConnect());
            return bed;
        }
        bool connected = bed->Connect();
        std::string reports;
        for (const std::string& r : bed->session->reports)
            reports += r + "\n";
        EXPECT_TRUE(connected) << reports << bed->session->ScreenText() << sshd_.Log();
        return bed;
    }

    twtest::SshdPeer sshd_;
    conntest::SavedSession saved_;
};

class ScriptSessions : public ScriptSsh, public ::testing::WithParamInterface<const char*> {
protected:
    bool Ssh() const { return std::string(GetParam()) == "Ssh2"; }
};

TEST_P(ScriptSessions, SynchronousWaitsSeeEveryLineAndPickTheEarliestMatch)
{
    if (Ssh())
        TW_START_PEER_OR_SKIP(sshd_);
    std::unique_ptr<ScriptBed> opened = Open(Ssh());
    ScriptBed& bed = *opened;
    ASSERT_EQ(bed.session->GetState(), Halyard::kStateConnected);
    std::string script = WithResult(bed, R"(
hly.Synchronous = True
scr = hly.Screen
assert scr.Synchronous == 1
scr.Send("seq 1 50000\r")
assert scr.WaitForString("50000", 120) == 1
# The marker is made by the shell, so the echo of the line does not match it.
scr.Send("echo ST''ART; seq 1 3000; echo EN''D\r")
assert scr.WaitForString("START\r\n", 120) == 1
lines = []
while True:
    line = scr.ReadString("\r\n", 120)
    assert scr.MatchIndex == 1, scr.MatchIndex
    if line == "END":
        break
    lines.append(line)
out.write("lines %d\n" % len(lines))
assert lines == [str(i) for i in range(1, 3001)], lines[:5]
# Both end with the same character; the longer one starts earlier.
scr.Send("echo AB$((0+1))CD\r")
out.write("earliest %d\n" % scr.WaitForStrings(["1CD", "AB1CD"], 120))
scr.Send("echo XY''Z\r")
out.write("tie %d\n" % scr.WaitForStrings(["XYZ", "XYZ"], 120))
scr.Send("echo lower''case\r")
out.write("case %d\n" % scr.WaitForString("LOWERCASE", 120, True))
import time
t = time.monotonic()
out.write("timeout %d\n" % scr.WaitForStrings(["NEVER"], 2))
# A loaded machine may take longer; the wait never ends early.
out.write("waited %d\n" % (time.monotonic() - t >= 2.0))
out.write("index %d\n" % scr.MatchIndex)
)");
    ASSERT_TRUE(bed.Run(script, 300000)) << bed.session->ScreenText();
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "lines 3000\nearliest 2\ntie 1\ncase 1\ntimeout 0\nwaited 1\nindex 0\n");
}

// A flood far beyond what one receive pass takes: a synchronous wait for its
// last thousand numbers matches only when it saw every byte, in order.
TEST_P(ScriptSessions, AWaitAfterAFloodMatchesTextSpreadOverManyPasses)
{
    if (Ssh())
        TW_START_PEER_OR_SKIP(sshd_);
    std::unique_ptr<ScriptBed> opened = Open(Ssh());
    ScriptBed& bed = *opened;
    ASSERT_EQ(bed.session->GetState(), Halyard::kStateConnected);
    std::string script = WithResult(bed, R"(
hly.Synchronous = True
scr = hly.Screen
scr.Send("seq 1 150000 | tr '\\n' ,; echo EN''D\r")
tail = ",".join(str(i) for i in range(149000, 150001)) + ",END\r\n"
out.write("tail %d\n" % scr.WaitForString(tail, 240))
)");
    ASSERT_TRUE(bed.Run(script, 300000)) << bed.session->ScreenText();
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "tail 1\n");
}

// A request made while the SSH2 session is still logging in waits for the
// login and is then carried out once.
TEST_F(ScriptSsh, ARequestWhileConnectingRunsOnceWhenConnected)
{
    TW_START_PEER_OR_SKIP(sshd_);
    std::unique_ptr<ScriptBed> opened = Open(true, false);
    ScriptBed& bed = *opened;
    std::string script = WithResult(bed, R"(
# The shell's answer may come before the wait is asked for: a
# synchronous script keeps it for the wait.
hly.Synchronous = True
hly.Screen.Send("echo D$((1+1))\r")
out.write("%d\n" % hly.Screen.WaitForString("D2\r\n", 20))
)");
    ASSERT_TRUE(bed.Start(script));
    EXPECT_NE(bed.session->GetState(), Halyard::kStateConnected);
    ASSERT_TRUE(bed.WaitEnd(30000)) << bed.session->ScreenText();
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "1\n");
    EXPECT_TRUE(twtest::PumpUntil([&] {
        std::string shown = bed.session->ScreenText();
        return twtest::AtShellPrompt(shown.substr(std::min(shown.find("D2\n"), shown.size())));
    }, 20000)) << "the shell's prompt after its answer\n" << bed.session->ScreenText();
    std::string screen = bed.session->ScreenText();
    // The line went in before the shell's prompt, so the shell answered after it.
    size_t first = screen.find("D2\n");
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_EQ(screen.find("D2\n", first + 1), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Sessions, ScriptSessions, ::testing::Values("LocalShell", "Ssh2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(ScriptScreen, GetReadsTheScreenAndSendOnlyToScreenShowsText)
{
    ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    std::string script = WithResult(bed, R"(
scr = hly.Screen
out.write("size %d %d\n" % (scr.Rows, scr.Columns))
scr.Send("\x1b[2J\x1b[Hh\u00e9llo", True)
import time
for i in range(100):
    if scr.Get(1, 1, 1, 5) == "h\u00e9llo":
        break
    time.sleep(0.05)
out.write("row %s\n" % scr.Get(0, 0, 1, 5).encode("utf-8").hex())
out.write("empty [%s]\n" % scr.Get(3, 1, 2, 10))
out.write("padded [%s]\n" % scr.Get(1, 10, 1, 20))
out.write("cursor row %d\n" % scr.CurrentRow)
)");
    ASSERT_TRUE(bed.Run(script)) << bed.session->ScreenText();
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "size 24 80\nrow 68c3a96c6c6f\nempty []\npadded [           ]\ncursor row 1\n");
}

TEST(ScriptScreen, WaitForCursorAndWaitForKeyEndOnOutputAKeyOrTheirTimeOut)
{
    ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    std::string script = WithResult(bed, R"(
import time
hly.Synchronous = True
scr = hly.Screen
scr.Send("echo re''ady\r")
scr.WaitForString("ready\r\n", 10)
# The prompt after it settles first.
scr.WaitForStrings(["# ", "$ "], 10)
t = time.monotonic()
# A wait runs out no sooner than asked; the key ends the next one long
# before its twenty seconds, however loaded the machine.
out.write("still %d %d\n" % (scr.WaitForCursor(1), 1 <= time.monotonic() - t < 10))
out.flush()
# A wait watches from its start: the test types once it is pending.
out.write("moved %d\n" % scr.WaitForCursor(20))
out.flush()
out.write("key %r\n" % scr.WaitForKey(20))
out.write("early %d\n" % (time.monotonic() - t < 15))
)");
    ASSERT_TRUE(bed.Start(script));
    // The script has written `line` and its next wait is pending.
    auto waitingAfter = [&](const char* line) {
        return twtest::PumpUntil([&] {
            return bed.script->m_command &&
                   twtest::ReadFileContents(bed.Path("result")).find(line) != std::string::npos;
        }, 60000);
    };
    ASSERT_TRUE(waitingAfter("still")) << twtest::ReadFileContents(bed.Path("result"));
    bed.session->Press(twtest::TestKey('x', 'x'));
    ASSERT_TRUE(waitingAfter("moved")) << twtest::ReadFileContents(bed.Path("result"));
    bed.session->Press(twtest::TestKey('A', 'a'));
    ASSERT_TRUE(bed.WaitEnd(20000));
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "still 0 1\nmoved 1\nkey None\nearly 1\n");
}

TEST(ScriptScreen, Get2ReadsRowsAndScrollbackClearEmptiesAndSendSpecialTypesKeys)
{
    ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    std::string script = WithResult(bed, R"(
import time
scr = hly.Screen
def settle(test):
    for i in range(100):
        if test():
            return True
        time.sleep(0.05)
    return False
# The shell's answers may come before their waits are asked for: a
# synchronous script keeps them for the waits. The marker is made by the
# shell, so the echo of the line does not match it, and once the screen
# shows it and the prompt after it has come, the rows no longer move.
hly.Synchronous = True
scr.Send("seq 1 40; echo DO''NE\r")
scr.WaitForString("DONE\r\n", 20)
scr.WaitForStrings(["# ", "$ "], 20)
settle(lambda: "DONE\n" in scr.Get2(1, 1, scr.Rows, 5))
top = int(scr.Get2(1, 1, 1, 5))
out.write("scrollback %d\n" % (scr.Get2(0, 1, 0, 5) == "%d\n" % (top - 1)))
out.write("two %d\n" % (scr.Get2(2, 5, -1, 1) == "%d\n%d\n%d\n%d\n" % (top - 2, top - 1, top, top + 1)))
# Text shown on the screen alone is no answer of the shell's: it goes in
# without waiting for a wait.
hly.Synchronous = False
scr.Send("\x1b[2J\x1b[Hab\r\ncdef", True)
settle(lambda: scr.Get(2, 1, 2, 4) == "cdef")
out.write("get2 %r\n" % scr.Get2(2, 10, 1, 1))
out.write("past end %r\n" % scr.Get2(1, 3, 1, 9))
scr.Clear()
out.write("cleared %r\n" % scr.Get2(1, 1, 2, 10))
hly.Synchronous = True
scr.Send("\r")
scr.Send("echo key")
scr.SendSpecial("VT_KEYPAD_5")
scr.SendSpecial("VT_KEYPAD_ENTER")
out.write("special %d\n" % scr.WaitForString("key5\r\n", 10))
try:
    scr.SendSpecial("NO_SUCH_KEY")
except ScriptError as e:
    out.write("unknown %x %r\n" % (e.errorCode, str(e)))
try:
    scr.SendSpecial(5)
except TypeError as e:
    out.write("type %s\n" % e)
out.write("escape %d" % scr.IgnoreEscape)
scr.IgnoreEscape = 1
out.write(" %d\n" % scr.IgnoreEscape)
try:
    del scr.IgnoreEscape
except NotImplementedError as e:
    out.write("del %s\n" % e)
scr.Print()
out.close()
)");
    ASSERT_TRUE(bed.Run(script)) << bed.session->ScreenText();
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(bed.code, 0u);
    EXPECT_EQ(Result(bed), "scrollback 1\ntwo 1\nget2 'ab\\ncdef\\n'\npast end '\\n'\ncleared '\\n\\n'\n"
                           "special 1\nunknown e11d0001 'Screen.SendSpecial: unknown special\\n'\n"
                           "type Type must be a string\nescape 0 0\ndel __del__\n");
}

// A script's Send goes through the session's paste: the line send delay
// paces it and the member returns only once every line has gone out, and
// a text far larger than one piece arrives whole.
TEST(ScriptScreen, SendIsPacedByTheLineDelayAndAnswersWhenAllIsSent)
{
    ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    std::string big = bed.Path("big");
    std::string script = WithResult(bed, R"(
import time
scr = hly.Screen
lines = "".join("line %d\r" % i for i in range(1, 1001))
scr.Send("cat > )" + big + R"(\r")
scr.Send(lines + "\x04")
for i in range(200):
    try:
        with open(")" + big + R"(") as f:
            got = f.read().split("\n")
        if len(got) > 1000:
            break
    except OSError:
        pass
    time.sleep(0.05)
out.write("big %d %s %s\n" % (len(got) - 1, got[0], got[999]))
)");
    ASSERT_TRUE(bed.Run(script, 60000)) << bed.session->ScreenText();
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "big 1000 line 1 line 1000\n");

    bed.session->Terminal().m_lineSendDelay.SetValue(300);
    script = WithResult(bed, R"(
import time
# The shell's answer to the last line may come before the wait is asked
# for: a synchronous script keeps it for the wait.
hly.Synchronous = True
scr = hly.Screen
t = time.monotonic()
scr.Send("echo one\recho two\recho three\r")
out.write("paced %d\n" % (time.monotonic() - t >= 0.6))
out.write("three %d\n" % scr.WaitForString("three\r\n", 10))
)");
    ASSERT_TRUE(bed.Run(script)) << bed.session->ScreenText();
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "paced 1\nthree 1\n");
}

TEST(ScriptModule, TypesErrorsAndTextsAreThoseScriptsExpect)
{
    ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    std::string script = R"(
import Halyard
assert str(type(hly)) == "<class 'Halyard.Application'>", str(type(hly))
assert __name__ == "builtins"
assert __file__.endswith("s.py")
e = ScriptError(5)
assert e.errorCode == 5 and str(e) == "" and e.args == ("",)
e = ScriptError(5, "text")
assert e.args == ("text",) and str(e) == "text"
assert issubclass(Halyard.ScriptInterrupted, ScriptError)
assert Halyard.IsSequence("abc") is False and Halyard.IsSequence(b"abc") is False
assert Halyard.IsSequence([1]) and Halyard.IsSequence((1,)) and Halyard.IsSequence(x for x in [])
assert Halyard.MaybeRaiseScriptError(5) == 5
assert IDNO == 7 and ICON_STOP == 16
def type_error(call):
    try:
        call()
    except TypeError as error:
        return str(error)
    return "no error"
assert type_error(lambda: hly.Screen.Send(5)) == "Type must be a string"
assert type_error(lambda: hly.Screen.Send("x", "y")) == "an integer is required"
assert type_error(lambda: hly.Screen.WaitForStrings(["a", 3])) == "Type must be a string"
assert "at most" in type_error(lambda: Halyard.MaybeRaiseScriptError(1, 2))
try:
    hly.Sleep(0)
    assert False
except ScriptError as error:
    assert error.errorCode == 0xe11d0001
    assert str(error) == "HLY.Sleep: parameter must be at least 1 millisecond\n", str(error)
import time
t = time.monotonic()
hly.Sleep(50)
assert time.monotonic() - t >= 0.045
s = hly.Screen
assert s.MatchIndex == -1 and s.IgnoreCase == 0
try:
    del s.IgnoreCase
    assert False
except NotImplementedError as error:
    assert str(error) == "__del__"
)";
    ASSERT_TRUE(bed.Run(script));
    EXPECT_EQ(bed.report, "");
}

struct ReportCase {
    const char* name;
    const char* script;
    const char* expected;   // a part of the report; empty: no report
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

const ReportCase kReportCases[] = {
    {"SyntaxErrorOnLine3", "x = 1\ny = 2\nif x\n", "SyntaxError\n\nError: expected ':'\nFile: @\nLine: 3\n\nif x"},
    {"ErrorInsideAnImportedModuleNamesTheScriptsLine",
     "import sys, os\nsys.path.insert(0, os.path.dirname(__file__))\nimport helper\nhelper.fail()\n",
     "ZeroDivisionError\n\nError: division by zero\nFile: @\nLine: 4\n\nhelper.fail()"},
    {"AnIntegerMessageLeavesTheTextEmpty", "\n\nraise ValueError(42)\n",
     "ValueError\n\nError: \nFile: @\nLine: 3\n\nraise ValueError(42)"},
    {"AScreenErrorCarriesItsText", "hly.Screen.Send(\"x\")\n",
     "ScriptError\n\nError: Screen.Send: not connected\n\nFile: @\nLine: 1"},
    {"QuitReportsNothing", "hly.Quit()\nraise ValueError('not reached')\n", ""},
};

class ScriptReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ScriptReport, NamesTheExceptionTheTextAndTheScriptsOwnLine)
{
    const ReportCase& c = GetParam();
    ScriptBed bed;
    bed.Write("helper.py", "def fail():\n    return 1 / 0\n");
    ASSERT_TRUE(bed.Run(c.script));
    std::string expected = c.expected;
    size_t at = expected.find('@');
    if (at != std::string::npos)
        expected.replace(at, 1, bed.path);
    if (expected.empty())
        EXPECT_EQ(bed.report, "");
    else
        EXPECT_NE(bed.report.find(expected), std::string::npos) << bed.report;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptReport, ::testing::ValuesIn(kReportCases), twtest::NameOfCase());

TEST(ScriptReport, AScriptErrorWithoutACodeGetsTheDefaultCode)
{
    ScriptBed bed;
    std::string script = WithResult(bed, R"(
import Halyard
try:
    raise ValueError(42)
except ValueError as e:
    out.write("%x\n" % Halyard._code(type(e), e))
try:
    raise ScriptError(0xe11d0003, "x")
except ScriptError as e:
    out.write("%x\n" % Halyard._code(type(e), e))
)");
    ASSERT_TRUE(bed.Run(script));
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "611d002a\ne11d0003\n");
}

TEST(ScriptControl, CancelEndsAWaitAndALoopWithTheLine)
{
    struct Case {
        const char* name;
        const char* script;
        int line;   // the loop: its first line or its body
    } cases[] = {
        {"wait", "x = 1\nhly.Screen.WaitForString('NEVER')\n", 2},
        {"loop", "x = 1\nwhile True:\n    x += 1\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptBed bed;
        ASSERT_TRUE(bed.Connect());
        ASSERT_TRUE(bed.Start(c.script));
        twtest::PumpFor(500);
        EXPECT_FALSE(bed.ended);
        bed.script->Cancel();
        ASSERT_TRUE(bed.WaitEnd(10000));
        EXPECT_EQ(bed.code, 0xE1000067u);
        std::string expected = "Script Cancelled\n\nFile: " + bed.path + "\nLine: ";
        EXPECT_TRUE(bed.report == expected + std::to_string(c.line) || bed.report == expected + std::to_string(c.line + 1))
            << bed.report;
    }
}

TEST(ScriptControl, ALostConnectionAndANotConnectedSessionAnswerTheScript)
{
    ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    std::string script = WithResult(bed, R"(
try:
    hly.Screen.WaitForString("NEVER")
except ScriptError as e:
    out.write("%x\n" % e.errorCode)
try:
    hly.Screen.Send("x")
except ScriptError as e:
    out.write("%x %s" % (e.errorCode, str(e)))
)");
    ASSERT_TRUE(bed.Start(script));
    // The connection goes while the script is inside its wait.
    ASSERT_TRUE(twtest::PumpUntil([&] { return bed.session->GetScriptCommand() != nullptr; }, 10000))
        << "the script never started its wait";
    bed.session->Disconnect();
    ASSERT_TRUE(bed.WaitEnd(10000));
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(Result(bed), "e11d0006\ne11d0003 Screen.Send: not connected\n");
}

TEST(ScriptControl, ClosingTheSessionDoesNotWaitForASleepingScript)
{
    ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    ASSERT_TRUE(bed.Start(WithResult(bed, "out.write('asleep')\nout.flush()\nimport time\ntime.sleep(100000)\n")));
    ASSERT_TRUE(twtest::PumpUntil([&] { return Result(bed) == "asleep"; }, 20000)) << "the script at its sleep";
    auto start = std::chrono::steady_clock::now();
    bed.script.reset();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The close gives the thread a second, then leaves it behind.
    EXPECT_LT(seconds, 5.0);
}

}  // namespace

namespace {

// A request held while the SSH2 session logs in is served again when the
// login fails and the session is disconnected: it answers that the session
// is not connected, and the script does not hang.
TEST_F(ScriptSsh, ARequestHeldDuringAFailedLoginAnswersNotConnected)
{
    TW_START_PEER_OR_SKIP(sshd_);
    twtest::TempDir keys("tw-script-keys");
    std::string key = keys.File("stranger");
    ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}).exitCode, 0);
    twtest::RegisterTerminalProtocols();
    twtest::RegisterTerminalSshModules();
    saved_.Load(sshd_.port(), sshd_.user(), "publickey", [&](VProfileKey& k) {
        k.SetDword("Use Global Public Key", 0);
        k.SetString("Identity Filename", VString(key.c_str()));
    });
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    ScriptBed bed(saved_.Session());
    bed.session->Terminal().m_autoReconnect.SetValue(0);
    // The login's questions and its failure notice are answered "cancel".
    std::vector<std::string> asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            asked.push_back(modal->objectName().toStdString());
            modal->close();
        }
    });
    answer.start(100);
    ASSERT_TRUE(bed.StartConnect());
    ASSERT_TRUE(bed.Start("hly.Screen.Send('never sent\\r')\n"));
    ASSERT_TRUE(bed.WaitEnd(30000)) << bed.session->ScreenText();
    EXPECT_NE(bed.report.find("Screen.Send: not connected"), std::string::npos)
        << bed.report << "\nasked: " << asked.size() << "\n" << bed.session->ScreenText();
}

}  // namespace
