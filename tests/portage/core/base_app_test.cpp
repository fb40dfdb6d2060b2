/*
 * Drives BaseApp from command-line words to parsed options, reported codes, run status and loaded
 * configuration, and also tests the timer dispatchers it creates. The simpler tests call
 * ParseCommandLine alone, while the CoreStartUp tests call ProcessCommandLine, which also settles
 * the configuration folder, the log file and the transfer defaults. The flag given to the
 * constructor chooses the console tool (true) or the graphical program (false), and some results
 * differ between them. Option values and the global configuration outlive a BaseApp, so they must
 * be reset before each new start-up.
 */
#include "portage/core/base_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include <QCoreApplication>
#include <QSettings>

#include "../../foundation/qt_test_loop.h"
#include "config/model/config_folders.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "foundation/base/platform_utils.h"
#include "config/path_variables.h"
#include "support/temp_dir.h"

namespace {

// Puts the program path in front as argv[0], which the echoed line and the usage text repeat. The
// words are taken by value, so the insertion leaves the caller's table unchanged.
bool Process(BaseApp& app, std::vector<const char*> words, VReportMessageParams& message)
{
    words.insert(words.begin(), "/usr/bin/prtgcl");
    return app.ParseCommandLine((int)words.size(), words.data(), "prtgcl 1.0", message);
}

TEST(BaseApp, EchoesTheCommandLineWithEverySecretMasked)
{
    VUnknownPointer<BaseApp> app(new BaseApp(true));
    VReportMessageParams message;
    ASSERT_TRUE(Process(*app, {"/Log:o", "p.log", "/password", "s3cr3t", "-P", "phrase",
                               "sftp://u:pw@h/a", "/tmp"},
                        message))
        << message.GetText();
    // Each secret becomes eight asterisks whatever its length, so "pw" and "s3cr3t" look alike. In
    // a URL only the part between the user's colon and the @ is replaced.
    EXPECT_STREQ(app->GetEchoedCommandLine().GetString(),
                 "/usr/bin/prtgcl /Log:o p.log /password ******** -P ******** sftp://u:********@h/a /tmp");
    // The secrets themselves are only in the record, for the options that need them.
    VString password;
    ASSERT_TRUE(app->GetCommandLineValue(kCommandLinePassword, password));
    EXPECT_STREQ(password.GetString(), "s3cr3t");
    VString passphrase;
    ASSERT_TRUE(app->GetCommandLineValue(kCommandLinePassphrase, passphrase));
    EXPECT_STREQ(passphrase.GetString(), "phrase");
    // No /I: no key file.
    EXPECT_FALSE(app->GetCommandLineValue(kCommandLineIdentityFile, password));
}

TEST(BaseApp, UsageAndRefusals)
{
    // "ok" tells whether the program may go on, "code" is the message and "result" the run's
    // status. Asking for help stops the program with result 0, while /Q stops it with the same
    // usage message but a bad command line status.
    struct {
        bool console;
        std::vector<const char*> words;
        bool ok;
        uint32_t code;
        uint32_t result;
    } cases[] = {
        {false, {"/?"}, false, kCommandLineUsage, 0},
        {true, {"/?"}, false, kCommandLineUsage, 0},
        {true, {"/Q"}, false, kCommandLineUsage, kResultBadCommandLine},
        {false, {"/Delete", "/tmp/x"}, false, kDeleteLocalUnsupported, kResultBadCommandLine},
        {true, {"/F"}, false, kOptionNeedsArgument, kResultBadCommandLine},
        // The graphical program reports a line that does not parse and goes on.
        {false, {"/F"}, true, kOptionNeedsArgument, 0},
        {true, {"/S", "site", "/a", "/tmp"}, true, 0, 0},
    };
    for (auto& c : cases) {
        // A new object for each case, because the result code is kept in it and would carry over.
        VUnknownPointer<BaseApp> app(new BaseApp(c.console));
        VReportMessageParams message;
        EXPECT_EQ(Process(*app, c.words, message), c.ok) << c.words[0];
        EXPECT_EQ(message.GetCode(), c.code) << c.words[0];
        EXPECT_EQ(app->GetResultCode(), c.result) << c.words[0];
    }
    VUnknownPointer<BaseApp> app(new BaseApp(false));
    VReportMessageParams message;
    Process(*app, {"/?"}, message);
    // The program and its version, then the SSH library's, above the usage.
    std::string text = message.GetText();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It leaves the SSH library's version number open.
    EXPECT_EQ(text.rfind("/usr/bin/prtgcl version prtgcl 1.0\nBollard version ", 0), 0u) << text;
    EXPECT_NE(text.find("\n\n/usr/bin/prtgcl [options] source"), std::string::npos) << text;
}

TEST(BaseApp, ConfigurationFolderComesFromTheCommandLine)
{
    VUnknownPointer<BaseApp> app(new BaseApp(false));
    VString folder;
    // Starts true so that the last check proves the call wrote false.
    bool portable = true;
    // No line has been parsed yet, so there is no folder to give.
    EXPECT_FALSE(app->GetConfigurationFolder(folder, portable));
    VReportMessageParams message;
    ASSERT_TRUE(Process(*app, {"/F", "/tmp/cfg"}, message));
    EXPECT_TRUE(app->GetConfigurationFolder(folder, portable));
    EXPECT_STREQ(folder.GetString(), "/tmp/cfg");
    EXPECT_FALSE(portable);
}

TEST(BaseApp, OperationIdsAreNeverZero)
{
    VUnknownPointer<BaseApp> app(new BaseApp(true));
    EXPECT_EQ(app->NextOperationId(), 1u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(app->NextOperationId(), 0u);
}

TEST(BaseApp, GivesTimerDispatchersThatRefuseARunningId)
{
    twtest::QtApp();
    VUnknownPointer<BaseApp> app(new BaseApp(false));
    ITimerDispatcher* dispatcher = nullptr;
    ASSERT_TRUE(app->CreateTimerDispatcher(&dispatcher));
    struct Sink : VUnknown<ITimerDispatcherSink> {
        int ticks = 0;
        void OnTimer(unsigned int) override { ++ticks; }
    };
    VUnknownPointer<Sink> sink(new Sink());
    // A timer is known by its sink and id. Setting the running id 7 again is refused, killing it
    // frees the id for a new timer, and killing id 8, which was never set, returns false.
    EXPECT_TRUE(dispatcher->SetTimer(sink.Get(), 7, 5));
    EXPECT_FALSE(dispatcher->SetTimer(sink.Get(), 7, 50));
    EXPECT_TRUE(twtest::PumpUntil([&] { return sink->ticks >= 2; }));
    EXPECT_TRUE(dispatcher->KillTimer(sink.Get(), 7));
    EXPECT_TRUE(dispatcher->SetTimer(sink.Get(), 7, 5));
    EXPECT_TRUE(dispatcher->KillTimer(sink.Get(), 7));
    EXPECT_FALSE(dispatcher->KillTimer(sink.Get(), 8));
    // The pointer from CreateTimerDispatcher carries a reference that the caller has to release.
    dispatcher->Release();
}

TEST(BaseApp, ADispatcherReleasedFromItsOwnTickOutlivesTheTick)
{
    twtest::QtApp();
    VUnknownPointer<BaseApp> app(new BaseApp(false));
    // The sink owns the only outside reference and drops it from the tick,
    // once after killing its timer and once with the timer still running.
    struct Sink : VUnknown<ITimerDispatcherSink> {
        ITimerDispatcher* dispatcher = nullptr;
        bool killFirst = true;
        int ticks = 0;
        void OnTimer(unsigned int id) override
        {
            ++ticks;
            // A further tick after the release would still be counted above, but must not touch
            // the pointer.
            if (dispatcher == nullptr)
                return;
            if (killFirst)
                dispatcher->KillTimer(this, id);
            // The member is cleared before the release, so nothing can reach the dispatcher
            // through the sink afterwards. Release then drops the last outside reference while the
            // dispatcher's own call to OnTimer is still on the stack, so the object has to last
            // until that call returns.
            ITimerDispatcher* last = dispatcher;
            dispatcher = nullptr;
            last->Release();
        }
    };
    for (bool killFirst : {true, false}) {
        SCOPED_TRACE(killFirst ? "killed first" : "still running");
        VUnknownPointer<Sink> sink(new Sink());
        sink->killFirst = killFirst;
        ASSERT_TRUE(app->CreateTimerDispatcher(&sink->dispatcher));
        ASSERT_TRUE(sink->dispatcher->SetTimer(sink.Get(), 3, 1));
        EXPECT_TRUE(twtest::PumpUntil([&] { return sink->ticks >= 1; }));
        // The condition is never true, so this pumps events up to its limit of 30, many times the
        // timer's interval of 1. A timer that survived the release would raise the count above 1.
        twtest::PumpUntil([] { return false; }, 30);
        EXPECT_EQ(sink->ticks, 1);
        EXPECT_EQ(sink->dispatcher, nullptr);
    }
}

TEST(ExitStatusOf, LowEightBitsOr255)
{
    EXPECT_EQ(ExitStatusOf(0), 0);
    // The exit status is the low byte: 0x1C is 28, and 0x44 below is 68.
    EXPECT_EQ(ExitStatusOf(0xE000001C), 28);
    EXPECT_EQ(ExitStatusOf(0xE13D0044), 68);
    // The low byte here is 0, which a shell would read as success, so a non-zero code with such a
    // byte becomes 255.
    EXPECT_EQ(ExitStatusOf(0xE1050100), 255);
}

}  // namespace

namespace {

// The start-up steps of both programs against a fresh configuration folder.
class CoreStartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Named before the start asks, as both programs do: the name is read
        // once per process. The console tool carries the file client's name.
        QCoreApplication::setApplicationName("Portage");
        ResetCommandLineValues();
    }
    void TearDown() override
    {
        ResetCommandLineValues();
        ReleaseGlobalConfig();
    }
    twtest::TempDir dir;
};

TEST_F(CoreStartUp, TheConsoleToolOverwritesAndTransfersBinaryByDefault)
{
    // Each option changes only its own value: with /RetryCount 5 the delay stays at its default of
    // 10. The word "infinite" is kept as -1 retries.
    struct {
        bool console;
        std::vector<const char*> words;
        int transferType, retries, delay;
    } cases[] = {
        {true, {"/S", "site", "/a", "/tmp"}, kTransferBinary, 20, 10},
        {true, {"/DefaultType", "ascii", "/RetryCount", "infinite", "/RetryDelay", "3", "/S", "site", "/a", "/tmp"},
         kTransferAscii, -1, 3},
        {true, {"/RetryCount", "5", "/S", "site", "/a", "/tmp"}, kTransferBinary, 5, 10},
    };
    for (auto& c : cases) {
        // Each case a run of its own, the configuration read afresh.
        ResetCommandLineValues();
        ReleaseGlobalConfig();
        // /F points each run at the test's temporary folder, so the account's own configuration
        // plays no part.
        std::vector<const char*> words{"prtgcl", "/F", dir.path().c_str()};
        words.insert(words.end(), c.words.begin(), c.words.end());
        VUnknownPointer<BaseApp> app(new BaseApp(c.console));
        VReportMessageParams message;
        ASSERT_TRUE(app->ProcessCommandLine((int)words.size(), words.data(), "1.0", message))
            << message.GetText();
        EXPECT_EQ(GetTransferType(), c.transferType);
        EXPECT_EQ(GetRetryAttempts(), c.retries);
        EXPECT_EQ(GetRetryDelay(), c.delay);
        EXPECT_EQ(GetOverwriteAction(), kExistingFileOverwrite);
    }
}

// The configuration's "Retry Delay" holds for the console tool unless
// /RetryDelay gives another.
TEST_F(CoreStartUp, TheConsoleToolTakesTheConfiguredRetryDelay)
{
    // The value 4 differs from the default of 10 that the test above sees, so the first case
    // passes only if the file is read. The second case shows that the option wins over it.
    dir.Write("Global.ini", "D:\"Retry Delay\"=00000004\n");
    const struct {
        std::vector<const char*> words;
        int delay;
    } cases[] = {
        {{"/S", "site", "/a", "/tmp"}, 4},
        {{"/RetryDelay", "3", "/S", "site", "/a", "/tmp"}, 3},
    };
    for (auto& c : cases) {
        ResetCommandLineValues();
        ReleaseGlobalConfig();
        std::vector<const char*> words{"prtgcl", "/F", dir.path().c_str()};
        words.insert(words.end(), c.words.begin(), c.words.end());
        VUnknownPointer<BaseApp> app(new BaseApp(true));
        VReportMessageParams message;
        ASSERT_TRUE(app->ProcessCommandLine((int)words.size(), words.data(), "1.0", message)) << message.GetText();
        EXPECT_EQ(GetRetryDelay(), c.delay) << c.words[0];
    }
}

TEST_F(CoreStartUp, ALogFileInUseEndsTheConsoleStartUp)
{
    std::string log = dir.File("in-use.log");
    uint32_t error = 0;
    // The test holds the log open itself, and must keep it open until ProcessCommandLine has tried
    // to open the same file.
    LogFileDestination* holder = OpenLogFileDestination(log.c_str(), false, &error);
    ASSERT_NE(holder, nullptr);
    std::vector<const char*> words{"prtgcl", "/F", dir.path().c_str(), "/Log", log.c_str(), "/S", "site", "/a", "/tmp"};
    VUnknownPointer<BaseApp> app(new BaseApp(true));
    VReportMessageParams message;
    EXPECT_FALSE(app->ProcessCommandLine((int)words.size(), words.data(), "1.0", message));
    EXPECT_EQ(message.GetCode(), kLogFileInUse);
    // The message code is for the reader, and the result code is what the run ends with; both must
    // name the log file.
    EXPECT_EQ(app->GetResultCode(), kResultLogFile);
    CloseLogFileDestination(holder);
}

// Without /F the folder the clients stored ("Config Path") is made and
// used, and the path variables name the folder in use. (The default of a
// fresh account is the console tool's own run: tests/prtgcl.)
TEST_F(CoreStartUp, TheConfigurationFolderIsMadeByDefaultAndNamedByItsPathVariable)
{
    setenv("XDG_CONFIG_HOME", dir.File("xdg").c_str(), 1);
    // QSettings works out its user folder once per process, so the environment variable alone
    // could come too late if an earlier test has used it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.File("xdg")));
    // The stored path is written under this name below, so start-up finds it only if the
    // application name matches.
    ASSERT_STREQ(GetApplicationName(), "Portage");
    struct {
        const char* name;
        bool withF;
    } cases[] = {{"stored", false}, {"given", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCommandLineValues();
        ReleaseGlobalConfig();
        std::string stored = dir.File(std::string("stored-") + c.name);
        std::string given = dir.File(std::string("given-") + c.name);
        // Only the folder for /F exists beforehand. The stored one is left out so that start-up
        // has to create it, and the mode check below then covers the folder it made.
        ASSERT_EQ(mkdir(given.c_str(), 0700), 0);
        // Written in both cases, so the "given" case also shows that /F wins over the stored path.
        WriteConfigPath("Portage", stored.c_str());
        std::vector<const char*> words{"prtgcl"};
        if (c.withF) {
            words.push_back("/F");
            words.push_back(given.c_str());
        }
        words.insert(words.end(), {"/S", "site", "/a", "/tmp"});
        VUnknownPointer<BaseApp> app(new BaseApp(true));
        VReportMessageParams message;
        ASSERT_TRUE(app->ProcessCommandLine((int)words.size(), words.data(), "1.0", message)) << message.GetText();
        std::string expected = c.withF ? given : stored;
        struct stat info;
        EXPECT_EQ(stat(expected.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        VPathVariables variables;
        // Captured after the start-up, when the folder in use is settled. Expand then replaces the
        // variable in the string itself.
        variables.Capture();
        VString expanded("${TWK_CONFIG_PATH}/x");
        int kind = 0;
        EXPECT_TRUE(variables.Expand(expanded, kind));
        EXPECT_EQ(std::string(expanded.GetString()), expected + "/x");
    }
    // TearDown does not reset this folder, so it is cleared here for the tests that follow.
    SetUserConfigFolder(VString());
}

}  // namespace
