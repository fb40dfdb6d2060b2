#include "portage/core/base_app.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../foundation/qt_test_loop.h"

namespace {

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
    EXPECT_STREQ(app->GetEchoedCommandLine().GetString(),
                 "/usr/bin/prtgcl /Log:o p.log /password ****** -P ****** sftp://u:**@h/a /tmp");
    // The secrets themselves are only in the record, for the options that need them.
    VString password;
    ASSERT_TRUE(app->GetCommandLineValue(kCommandLinePassword, password));
    EXPECT_STREQ(password.GetString(), "s3cr3t");
    EXPECT_FALSE(app->GetCommandLineValue(kCommandLineSshSetting1, password));
}

TEST(BaseApp, UsageAndRefusals)
{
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
        VUnknownPointer<BaseApp> app(new BaseApp(c.console));
        VReportMessageParams message;
        EXPECT_EQ(Process(*app, c.words, message), c.ok) << c.words[0];
        EXPECT_EQ(message.GetCode(), c.code) << c.words[0];
        EXPECT_EQ(app->GetResultCode(), c.result) << c.words[0];
    }
    VUnknownPointer<BaseApp> app(new BaseApp(false));
    VReportMessageParams message;
    Process(*app, {"/?"}, message);
    EXPECT_EQ(std::string(message.GetText()).substr(0, 44),
              "prtgcl 1.0\n\n/usr/bin/prtgcl [options] source");
}

TEST(BaseApp, ConfigurationFolderComesFromTheCommandLine)
{
    VUnknownPointer<BaseApp> app(new BaseApp(false));
    VString folder;
    bool portable = true;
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
    EXPECT_TRUE(dispatcher->SetTimer(sink.Get(), 7, 5));
    EXPECT_FALSE(dispatcher->SetTimer(sink.Get(), 7, 50));
    EXPECT_TRUE(twtest::PumpUntil([&] { return sink->ticks >= 2; }));
    EXPECT_TRUE(dispatcher->KillTimer(sink.Get(), 7));
    EXPECT_TRUE(dispatcher->SetTimer(sink.Get(), 7, 5));
    EXPECT_TRUE(dispatcher->KillTimer(sink.Get(), 7));
    EXPECT_FALSE(dispatcher->KillTimer(sink.Get(), 8));
    dispatcher->Release();
}

TEST(ExitStatusOf, LowEightBitsOr255)
{
    EXPECT_EQ(ExitStatusOf(0), 0);
    EXPECT_EQ(ExitStatusOf(0xE000001C), 28);
    EXPECT_EQ(ExitStatusOf(0xE13D0044), 68);
    EXPECT_EQ(ExitStatusOf(0xE1050100), 255);
}

}  // namespace
