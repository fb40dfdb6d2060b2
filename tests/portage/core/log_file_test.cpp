// The log file of both programs: the masked command line first, then every
// report of its levels; each run ends its block with an empty line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/reports/report_router.h"
#include "portage/core/base_app.h"
#include "support/temp_dir.h"

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses and opens the log file as a program's start-up does.
bool StartLogging(BaseApp& app, std::vector<const char*> words, VReportMessageParams& message)
{
    words.insert(words.begin(), "prtgcl");
    if (!app.ParseCommandLine((int)words.size(), words.data(), "1.0", message))
        return false;
    return app.OpenLogFile(message);
}

TEST(LogFile, HoldsTheMaskedCommandLineAndEndsEachRunWithABlankLine)
{
    twtest::TempDir dir;
    std::string log = dir.File("p.log");
    {
        std::ofstream(log) << "old run\r\n";
        VUnknownPointer<BaseApp> app(new BaseApp(true));
        VReportMessageParams message;
        ASSERT_TRUE(StartLogging(*app, {"/Log:o", log.c_str(), "/password", "s3cr3t", "sftp://u:pw@h/", "/tmp"},
                                 message))
            << message.GetText();
        ReportMessageCode(kTopicWarning, 0xE13D0044);
        ReportMessageCode(42, 0xE13D0045);   // a level the log file does not take
        app->CloseLogFile();
    }
    std::string expected = "prtgcl /Log:o " + log +
                           " /password ****** sftp://u:**@h/ /tmp\n"
                           "Deleting local files is not supported.\n"
                           "\r\n\r\n";
    EXPECT_EQ(Contents(log), expected);

    // Without ":o" the next run appends.
    {
        VUnknownPointer<BaseApp> app(new BaseApp(true));
        VReportMessageParams message;
        ASSERT_TRUE(StartLogging(*app, {"/Log", log.c_str(), "/S", "site", "/a", "/tmp"}, message));
    }
    EXPECT_EQ(Contents(log), expected + "prtgcl /Log " + log + " /S site /a /tmp\n\r\n\r\n");
}

TEST(LogFile, ASecondOpenOfTheSameFileIsRefused)
{
    twtest::TempDir dir;
    std::string log = dir.File("run.log");
    uint32_t error = 0;
    LogFileDestination* first = OpenLogFileDestination(log.c_str(), false, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenLogFileDestination(log.c_str(), false, &error), nullptr);
    EXPECT_EQ(error, 17u);
    EXPECT_FALSE(first->Open(log.c_str(), false, &error));
    EXPECT_EQ(error, 17u);

    // The console tool says so and its start-up ends.
    VUnknownPointer<BaseApp> app(new BaseApp(true));
    VReportMessageParams message;
    EXPECT_FALSE(StartLogging(*app, {"/Log", log.c_str(), "/S", "site", "/a", "/tmp"}, message));
    EXPECT_EQ(message.GetCode(), kLogFileInUse);
    EXPECT_EQ(std::string(message.GetText()), "Unable to open log file: " + log + "\nFile already in use.\n");

    CloseLogFileDestination(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(Contents(log), "\r\n\r\n");
}

TEST(LogFile, AFileThatCannotBeOpenedGivesThePathAndTheReason)
{
    twtest::TempDir dir;
    std::string log = dir.File("missing/run.log");
    VUnknownPointer<BaseApp> app(new BaseApp(false));
    VReportMessageParams message;
    EXPECT_FALSE(StartLogging(*app, {"/Log", log.c_str()}, message));
    EXPECT_EQ(message.GetCode(), kLogFileOpenFailed);
    EXPECT_EQ(std::string(message.GetText()),
              "Unable to open log file: " + log + "\n\nNo such file or directory\n");
    struct stat info;
    EXPECT_NE(stat(dir.File("missing").c_str(), &info), 0);
}

}  // namespace
