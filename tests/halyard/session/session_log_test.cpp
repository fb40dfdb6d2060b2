/*
 * Checks the session log writer against real files in a temporary folder: what text and raw logs
 * contain, how names are expanded, how files are created, locked or refused, and what happens on
 * write errors and at midnight. The fixture swaps the writer's shared clock and error box for
 * fakes and puts the old ones back afterwards. A log is configured first, since its messages, name
 * pattern and midnight switch come from there, then opened, then written to. Files are read back
 * while their log is still open, so the tests also rely on each write reaching the file at once.
 */
#include "halyard/session/session_log.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/config/report_capture.h"
#include "tests/support/case_names.h"
#include "tests/support/peer.h"
#include "tests/support/process.h"
#include "tests/support/sshd_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using Halyard::SessionLog;

const std::string kBom = "\xEF\xBB\xBF";

// The clock the writer reads, moved by the tests.
VSystemTime g_now = {2026, 12, 3, 31, 23, 59, 58, 0};
// A test crosses into another day by assigning `g_now`; the writer sees the change at its next
// reading.
void FakeClock(VSystemTime* now) { *now = g_now; }

std::vector<std::string> g_boxes;
// Collects the text in place of showing it, so tests can check both the wording and how often a
// box appears.
void RecordBox(const char* text) { g_boxes.push_back(text); }

class SessionLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two seconds before the end of the year. Reset for each test because the midnight tests
        // move it on.
        g_now = {2026, 12, 3, 31, 23, 59, 58, 0};
        g_boxes.clear();
        // The hooks are static, shared by all logs in the process, so the earlier ones are kept
        // for TearDown.
        oldClock_ = SessionLog::SetClock(FakeClock);
        oldBox_ = SessionLog::SetErrorBox(RecordBox);
    }
    void TearDown() override
    {
        SessionLog::SetClock(oldClock_);
        SessionLog::SetErrorBox(oldBox_);
    }

    // Configured as a session "s" on host "h", port 22.
    static void Configure(SessionLog& log, const char* pattern = "", const char* connect = "",
                          const char* eachLine = "", bool onlyCustom = false, bool midnight = false)
    {
        // The parameters are reordered here: the writer takes the disconnect text second and the
        // host before the session name. The disconnect text is fixed, so a text log closed with
        // its message ends in "bye s".
        log.Configure(connect, "bye %S", eachLine, "h", "s", 22, onlyCustom, pattern, midnight);
    }
    // The length counts wide characters, not the UTF-8 bytes that end up in the file.
    static void Line(SessionLog& log, const std::wstring& text) { log.WriteText(text.c_str(), (int)text.size()); }

    twtest::TempDir dir_{"sessionlog"};
    SessionLog::Clock oldClock_ = nullptr;
    SessionLog::ErrorBox oldBox_ = nullptr;
};

TEST_F(SessionLogTest, TextLogStartsWithTheConnectLineThenScreenLines)
{
    SessionLog log;
    VString pattern = (dir_.path() + "/%S-%Y%M%D.log").c_str();
    Configure(log, pattern.GetString(), "connected to %H:%P as %S", "> ");
    // The date comes from the fake clock, so %S-%Y%M%D gives s-20261231 on whatever day the test
    // runs.
    VString name = Halyard::ExpandLogPattern(pattern, "h", "s", nullptr, 22);
    EXPECT_EQ(std::string(name.GetString()), dir_.File("s-20261231.log"));
    // Starts as true so that the check after Open proves the flag was written and not merely left
    // alone.
    bool cancelled = true;
    ASSERT_TRUE(log.Open(name, 0, &cancelled, false, false, true));
    EXPECT_FALSE(cancelled);
    log.WriteConnectMessage();
    Line(log, L"first\r\n");
    // A row continued by the automatic wrap: no per-line text on its rest.
    Line(log, L"wrapped ");
    // Called between the two halves of one screen row, so the file shows "> wrapped rest" with a
    // single mark.
    log.ClearLineStart();
    Line(log, L"rest\r\n");
    Line(log, L"\u00e9t\u00e9\r\n");
    log.WriteDisconnectMessage();
    EXPECT_EQ(twtest::ReadFileContents(name.GetString()),
              "> connected to h:22 as s\r\n> first\r\n> wrapped rest\r\n> \xC3\xA9t\xC3\xA9\r\n> bye s\r\n");
    EXPECT_EQ(std::string(log.GetFileName().GetString()), dir_.File("s-20261231.log"));
}

TEST_F(SessionLogTest, OnlyCustomDataKeepsTheMessagesAndThePerLineText)
{
    struct Case {
        const char* eachLine;
        std::string expected;
    };
    // With a per-line text each screen line still leaves its mark: the two lines become two "# "
    // lines and their words are dropped. With an empty one they leave nothing at all, not even
    // blank lines. The connect and disconnect messages are written in both cases.
    const Case cases[] = {
        {"# ", "# hello\r\n# \r\n# \r\n# bye s\r\n"},
        {"", "hello\r\nbye s\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eachLine);
        SessionLog log;
        Configure(log, "", "hello", c.eachLine, true);
        // Gives only1.log and only2.log, so the two cases never share a file.
        VString name = dir_.File(std::string("only") + (c.eachLine[0] ? "1" : "2") + ".log").c_str();
        ASSERT_TRUE(log.Open(name, 0, nullptr, false, false, true));
        log.WriteConnectMessage();
        Line(log, L"not logged\r\n");
        Line(log, L"neither\r\n");
        log.WriteDisconnectMessage();
        EXPECT_EQ(twtest::ReadFileContents(name.GetString()), c.expected);
    }
}

TEST_F(SessionLogTest, EmptyConnectTextWritesNothingAndRawLogHasNoMarkNorMessages)
{
    SessionLog text;
    // The connect text is empty by default here, so the message call has nothing to write, not
    // even a line end.
    Configure(text);
    VString textName = dir_.File("t.log").c_str();
    ASSERT_TRUE(text.Open(textName, 0, nullptr, false, false, true));
    text.WriteConnectMessage();
    EXPECT_EQ(twtest::ReadFileContents(textName.GetString()), "") << "no byte order mark";

    SessionLog raw;
    Configure(raw, "", "connected");
    VString rawName = dir_.File("r.log").c_str();
    // The second argument selects the raw log. A connect and a disconnect text are both
    // configured, and neither may appear in the file.
    ASSERT_TRUE(raw.Open(rawName, SessionLog::MakeFlags(false, true, false, false, false), nullptr, false, false, true));
    raw.WriteConnectMessage();
    // An escape, a CR LF, a byte that is never valid in UTF-8 and a NUL: each would be changed or
    // cut short by handling the data as text.
    const char bytes[] = "\x1b[1mA\r\n\xff\x00z";
    // sizeof minus 1 leaves out the literal's own terminator but keeps the NUL inside, 10 bytes in
    // all. The expected string is built with the same length, as it would otherwise end at that
    // NUL.
    raw.WriteRaw((const uint8_t*)bytes, sizeof bytes - 1);
    raw.WriteDisconnectMessage();
    EXPECT_EQ(twtest::ReadFileContents(rawName.GetString()), std::string(bytes, sizeof bytes - 1));
}

TEST_F(SessionLogTest, FilesAreOwnerOnlyInOwnerOnlyFoldersAndValuesCannotLeaveTheFolder)
{
    SessionLog log;
    // The slashes of the pattern itself do name folders, and neither new nor new/deeper exists
    // before Open creates them.
    VString pattern = (dir_.path() + "/new/deeper/%S-%H.log").c_str();
    log.Configure("", "", "", "../up/host", "Work/../../x", 22, false, pattern, false);
    VString name = Halyard::ExpandLogPattern(pattern, "../up/host", "Work/../../x", nullptr, 22);
    // Slashes inside the inserted values turn into underscores: Work/../../x becomes Work_.._.._x.
    // The dots stay, but without separators they are plain characters and no step up the tree.
    EXPECT_EQ(std::string(name.GetString()), dir_.File("new/deeper/Work_.._.._x-.._up_host.log"));
    ASSERT_TRUE(log.Open(name, 0, nullptr, false, false, true));
    struct stat st;
    ASSERT_EQ(stat(name.GetString(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir_.File("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(dir_.File("new/deeper").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SessionLogTest, LockedFileGetsNumberedNamesAndStaysLockedForOthers)
{
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    };
    // The number goes before the extension of the last component only.
    const Case cases[] = {
        {"s.log", "s_1.log", "s_2.log"},
        {"logs.d/s", "logs.d/s_1", "logs.d/s_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VString name = dir_.File(c.name).c_str();
        // All three logs stay open until the end of the pass. Each lock is therefore still held
        // when the next Open tries the name, which pushes b to _1 and d to _2.
        SessionLog a, b, d;
        Configure(a);
        Configure(b);
        Configure(d);
        // The fourth argument allows the numbered names; with false, as further down, a locked
        // file is an error.
        ASSERT_TRUE(a.Open(name, 0, nullptr, true, false, true));
        ASSERT_TRUE(b.Open(name, 0, nullptr, true, false, true));
        ASSERT_TRUE(d.Open(name, 0, nullptr, true, false, true));
        EXPECT_EQ(std::string(a.GetFileName().GetString()), dir_.File(c.name));
        EXPECT_EQ(std::string(b.GetFileName().GetString()), dir_.File(c.first));
        EXPECT_EQ(std::string(d.GetFileName().GetString()), dir_.File(c.second));
        // flock -n gives up with exit code 1 when the lock is taken, so a separate process
        // confirms that the files are held.
        for (const SessionLog* log : {&a, &b})
            EXPECT_EQ(twtest::RunProcess({"flock", "-n", log->GetFileName().GetString(), "true"}).exitCode, 1);
    }
    EXPECT_TRUE(g_boxes.empty());

    // Without the option the second writer fails with the system's text.
    VString name = dir_.File("single.log").c_str();
    SessionLog first, second;
    Configure(first), Configure(second);
    ASSERT_TRUE(first.Open(name, 0, nullptr, false, false, true));
    EXPECT_FALSE(second.Open(name, 0, nullptr, false, false, true));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Unable to open log file: \n" + dir_.File("single.log") +
                              "\nThe process cannot access the file because it is being used by another process.\n");
}

TEST_F(SessionLogTest, OpenFailureIsShownAndTheWriterCanOpenAgain)
{
    dir_.Write("plain", "x");
    SessionLog log;
    Configure(log);
    // The parent in this path is a regular file, so creating a folder or a file there must fail.
    VString bad = dir_.File("plain/s.log").c_str();
    EXPECT_FALSE(log.Open(bad, 0, nullptr, false, false, true));
    ASSERT_EQ(g_boxes.size(), 1u);
    // Only the heading and the path are compared; the reason after them is left open.
    EXPECT_EQ(g_boxes[0].rfind("Unable to open log file: \n" + dir_.File("plain/s.log") + "\n", 0), 0u) << g_boxes[0];
    // The last argument turns the box off. Open still returns false, and the count stays at 1.
    EXPECT_FALSE(log.Open(bad, 0, nullptr, false, false, false));
    EXPECT_EQ(g_boxes.size(), 1u);   // not reporting
    // The same object is used after two failed attempts, so a failure must leave nothing behind
    // that blocks a later Open.
    ASSERT_TRUE(log.Open(dir_.File("ok.log").c_str(), 0, nullptr, false, false, true));
    Line(log, L"x\r\n");
    EXPECT_EQ(twtest::ReadFileContents(dir_.File("ok.log")), "x\r\n");
}

// A link or another user's file planted at the log's name is refused with
// its reason, for each way of opening, and what it points at is unchanged.
TEST_F(SessionLogTest, ALinkOrAnotherUsersFileAtTheNameIsRefused)
{
    std::string user, password, why;
    // The case needs a file that really belongs to somebody else, so it is skipped where a second
    // account cannot be provided.
    if (!twtest::EnsureTestUser(user, password, why))
        TW_SKIP_WITHOUT_PEER(why);
    struct passwd* account = getpwnam(user.c_str());
    ASSERT_NE(account, nullptr);
    std::string secret = dir_.Write("secret", "kept");
    std::string link = dir_.File("link.log");
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    // Mode 0666 lets everybody write, so the system would allow the open; the refusal has to come
    // from the check on the owner.
    std::string theirs = dir_.Write("theirs.log", "kept", 0666);
    ASSERT_EQ(chown(theirs.c_str(), account->pw_uid, account->pw_gid), 0);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {{link, "The name is a symbolic link, which is not followed."},
                 {theirs, "The file belongs to another user."}};
    // Two paths, append or not, raw or text: eight combinations. The truncating ones matter most,
    // since an open that went ahead would empty the file before anything was written.
    for (const Case& c : cases)
        for (bool append : {false, true})
            for (bool raw : {false, true}) {
                SCOPED_TRACE(c.path + (append ? " append" : "") + (raw ? " raw" : ""));
                g_boxes.clear();
                SessionLog log;
                Configure(log);
                EXPECT_FALSE(log.Open(c.path.c_str(), SessionLog::MakeFlags(append, raw, false, false, false), nullptr,
                                      false, false, true));
                ASSERT_EQ(g_boxes.size(), 1u);
                EXPECT_NE(g_boxes[0].find(c.path), std::string::npos) << g_boxes[0];
                EXPECT_NE(g_boxes[0].find(c.reason), std::string::npos) << g_boxes[0];
                // Reading the link follows it, so for that case this checks the contents of the
                // target.
                EXPECT_EQ(twtest::ReadFileContents(c.path), "kept");
            }
}

// One way of appending: the log's kind, the flag passed last to MakeFlags, the file before, and
// the file after "new" is written.
struct AppendCase {
    const char* name;
    bool raw;
    bool genericWrite;
    std::string before;
    std::string expected;
};
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

// Takes the fake clock, the error box and the folder from SessionLogTest and adds only the
// parameter.
class SessionLogAppend : public SessionLogTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(SessionLogAppend, AppendsToTheOldLog)
{
    const AppendCase& c = GetParam();
    std::string path = dir_.Write("a.log", c.before);
    SessionLog log;
    Configure(log);
    ASSERT_TRUE(log.Open(path.c_str(), SessionLog::MakeFlags(true, c.raw, false, false, c.genericWrite), nullptr,
                         false, false, true));
    if (c.raw)
        log.WriteRaw((const uint8_t*)"new", 3);
    else
        Line(log, L"new");
    // The old contents stay in front, and a text log that already begins with the byte order mark
    // gets no second one in the middle.
    EXPECT_EQ(twtest::ReadFileContents(path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, SessionLogAppend,
                         ::testing::Values(AppendCase{"text", false, false, kBom + "old\r\n", kBom + "old\r\nnew"},
                                           AppendCase{"text_write", false, true, kBom + "old\r\n", kBom + "old\r\nnew"},
                                           AppendCase{"raw", true, false, "old\r\n", "old\r\nnew"},
                                           AppendCase{"raw_write", true, true, "old\r\n", "old\r\nnew"}),
                         twtest::NameOfCase());

TEST_F(SessionLogTest, WriteFailureIsReportedOnceAndLoggingStops)
{
    struct Case {
        const char* name;
        bool raw;
    };
    // /dev/full opens (appending: it exists) and fails every write.
    for (const Case& c : {Case{"text", false}, Case{"raw", true}}) {
        SCOPED_TRACE(c.name);
        // Made anew for each pass, so the count below covers one log only.
        twtest::ReportCapture reports;
        SessionLog log;
        Configure(log);
        ASSERT_TRUE(log.Open("/dev/full", SessionLog::MakeFlags(true, c.raw, false, false, false), nullptr, false,
                             false, true));
        // Three rounds of a raw and a text write make six calls after Open, yet a single report is
        // expected: once a write has failed, later ones are dropped silently.
        for (int i = 0; i < 3; ++i) {
            log.WriteRaw((const uint8_t*)"abc", 3);
            Line(log, L"abc\r\n");
        }
        EXPECT_TRUE(log.HasFailed());
        ASSERT_EQ(reports.Count(Halyard::kMsgLogWriteFailed), 1);
        EXPECT_EQ(reports.entries[0].text,
                  "Unable to write to log file: /dev/full     No space left on device No more data will be logged.");
    }
}

TEST_F(SessionLogTest, MidnightOpensTheNewDaysFile)
{
    VString pattern = (dir_.path() + "/%Y%M%D.log").c_str();
    SessionLog log;
    // The last argument turns on the change of file at midnight, and the pattern is what the new
    // day's name is expanded from.
    Configure(log, pattern.GetString(), "", "", false, true);
    ASSERT_TRUE(log.Open(Halyard::ExpandLogPattern(pattern, "h", "s", nullptr, 22), 0, nullptr, false, false, true));
    Line(log, L"before\r\n");
    // Moving the clock does nothing by itself; the next write notices the new day and opens
    // 20270101.log before its text goes out.
    g_now = {2027, 1, 5, 1, 0, 0, 1, 0};
    Line(log, L"after\r\n");
    // A second write on the same day must go on in the file just opened, not start it again.
    Line(log, L"again\r\n");
    EXPECT_EQ(twtest::ReadFileContents(dir_.File("20261231.log")), "before\r\n");
    EXPECT_EQ(twtest::ReadFileContents(dir_.File("20270101.log")), "after\r\nagain\r\n");
    EXPECT_EQ(std::string(log.GetFileName().GetString()), dir_.File("20270101.log"));
}

TEST_F(SessionLogTest, MidnightWithoutTheDayInTheNameKeepsTheFile)
{
    // Truncating mode: reopening the same name would cut the day's log.
    VString name = dir_.File("fixed.log").c_str();
    SessionLog log;
    // The pattern has no date code, so it expands to the same name on both days.
    Configure(log, name.GetString(), "", "", false, true);
    ASSERT_TRUE(log.Open(name, 0, nullptr, false, false, true));
    Line(log, L"before\r\n");
    g_now = {2027, 1, 5, 1, 0, 0, 1, 0};
    Line(log, L"after\r\n");
    EXPECT_EQ(twtest::ReadFileContents(name.GetString()), "before\r\nafter\r\n");
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SessionLogTest, MidnightFailureContinuesInTheOldFile)
{
    // A regular file where the pattern expects a folder, so the name for 1 January,
    // blocker/01.log, cannot be opened.
    dir_.Write("blocker", "x");
    VString first = dir_.File("31.log").c_str();
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        // The previous pass left the clock in January. Without this the log would open on the new
        // day already, and no change of date would follow.
        g_now = {2026, 12, 3, 31, 23, 59, 58, 0};
        g_boxes.clear();
        SessionLog log;
        Configure(log, (dir_.path() + "/blocker/%D.log").c_str(), "", "", false, true);
        // Opened under a name outside the pattern, so the first file works and only the change at
        // midnight fails. Both passes use this file; opening without append empties it for the
        // second.
        ASSERT_TRUE(log.Open(first, SessionLog::MakeFlags(false, raw, false, false, false), nullptr, false, false, true));
        g_now = {2027, 1, 5, 1, 0, 0, 1, 0};
        if (raw)
            log.WriteRaw((const uint8_t*)"after\r\n", 7);
        else
            Line(log, L"after\r\n");
        EXPECT_EQ(g_boxes.size(), 1u);
        std::string notice = "*** New log file '" + dir_.File("blocker/01.log") +
                             "' could not be opened.  Continuing log in current file. ***\n";
        // The notice goes into the old file ahead of the text that triggered the change, in raw
        // logs as in text ones, and that text is not lost.
        EXPECT_EQ(twtest::ReadFileContents(first.GetString()), notice + "after\r\n");
        // No second attempt on the same day.
        Line(log, L"x");
        EXPECT_EQ(g_boxes.size(), 1u);
    }
}

// The prompt hook is a plain function, so its answer and what it was shown pass through these
// variables.
bool g_promptAnswers = true;
std::string g_promptTitle, g_promptCurrent, g_promptChoice;
bool FakePrompt(const VString& title, const VString& current, VString* chosen)
{
    g_promptTitle = title.GetString();
    g_promptCurrent = current.GetString();
    *chosen = g_promptChoice.c_str();
    // False means that the user cancelled, whatever was put into `chosen`.
    return g_promptAnswers;
}

TEST_F(SessionLogTest, PromptedNameGetsTheSuffixAndCancelIsQuiet)
{
    // The fixture looks after the clock and the box only, so this test saves the prompt hook and
    // puts it back at its end.
    SessionLog::FileNamePrompt old = SessionLog::SetFileNamePrompt(FakePrompt);
    SessionLog log;
    Configure(log);
    g_promptAnswers = true;
    // Chosen without an extension; the log's final name is expected to be picked.log.
    g_promptChoice = dir_.File("picked");
    VString start = dir_.File("start.log").c_str();
    ASSERT_TRUE(log.Open(start, SessionLog::kPrompt, nullptr, false, true, true));
    // The fifth argument of Open decides the title: true names the session, while false gives the
    // plain "Save As" seen below.
    EXPECT_EQ(g_promptTitle, "Select Log File For s");
    EXPECT_EQ(g_promptCurrent, dir_.File("start.log"));
    EXPECT_EQ(std::string(log.GetFileName().GetString()), dir_.File("picked.log"));

    SessionLog other;
    Configure(other);
    g_promptAnswers = false;
    // Starts as false, the opposite of what is expected, so the check shows that Open set it.
    bool cancelled = false;
    EXPECT_FALSE(other.Open(start, SessionLog::kPrompt, &cancelled, false, false, true));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(g_promptTitle, "Save As");
    // Reporting was on for both calls, so the empty list shows that a cancelled prompt is not
    // treated as an error.
    EXPECT_TRUE(g_boxes.empty());
    SessionLog::SetFileNamePrompt(old);
}

}  // namespace
