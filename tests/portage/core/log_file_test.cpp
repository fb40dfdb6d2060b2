// The log file of both programs: the masked command line first, then every
// report of its levels; each run ends its block with an empty line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/reports/report_router.h"
#include "config/model/global_config.h"
#include "portage/core/app_utilities.h"
#include "portage/core/base_app.h"
#include "support/temp_dir.h"

namespace {

std::string Contents(const std::string& path)
{
    // Binary mode keeps "\r\n" as written, which the expected texts depend on; a file that cannot
    // be opened reads as an empty string.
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
    // Must follow the parsing, since the path to open comes from the /Log option; both steps get
    // the same message for their failure text.
    return app.OpenLogFile(message);
}

TEST(LogFile, HoldsTheMaskedCommandLineAndEndsEachRunWithABlankLine)
{
    twtest::TempDir dir;
    std::string log = dir.File("p.log");
    {
        // The temporary stream is closed at the end of this statement, so the old line is on disk
        // before the run that must overwrite it.
        std::ofstream(log) << "old run\r\n";
        VUnknownPointer<BaseApp> app(new BaseApp(true));
        VReportMessageParams message;
        // Two kinds of secret have to be masked: the value after /password and the one between ":"
        // and "@" in the address.
        ASSERT_TRUE(StartLogging(*app, {"/Log:o", log.c_str(), "/password", "s3cr3t", "sftp://u:pw@h/", "/tmp"},
                                 message))
            << message.GetText();
        ReportMessageCode(kTopicWarning, 0xE13D0044);
        ReportMessageCode(42, 0xE13D0045);   // a level the log file does not take
        app->CloseLogFile();
    }
    std::string expected = "prtgcl /Log:o " + log +
                           " /password ******** sftp://u:********@h/ /tmp\n"
                           "Deleting local files is not supported.\n"
                           "\r\n\r\n";
    EXPECT_EQ(Contents(log), expected);

    // Without ":o" the next run appends.
    {
        VUnknownPointer<BaseApp> app(new BaseApp(true));
        VReportMessageParams message;
        // CloseLogFile is not called in this run; the closing lines expected below show that
        // releasing the app ends the block too.
        ASSERT_TRUE(StartLogging(*app, {"/Log", log.c_str(), "/S", "site", "/a", "/tmp"}, message));
    }
    EXPECT_EQ(Contents(log), expected + "prtgcl /Log " + log + " /S site /a /tmp\n\r\n\r\n");
}

// The log holds server replies and file names: only its owner reads it,
// whatever the umask, both when it is made and when it is made anew.
TEST(LogFile, ANewFileIsReadableByItsOwnerOnly)
{
    twtest::TempDir dir;
    // With this mask a file asked for with 0666 would come out as 0644, so the 0600 below must
    // have been asked for. The mask belongs to the whole process, hence the old one is put back at
    // the end.
    mode_t old = umask(022);
    for (bool overwrite : {false, true}) {
        std::string log = dir.File(overwrite ? "anew.log" : "new.log");
        uint32_t error = 0;
        LogFileDestination* file = OpenLogFileDestination(log.c_str(), overwrite, &error);
        ASSERT_NE(file, nullptr) << error;
        CloseLogFileDestination(file);
        struct stat info = {};
        ASSERT_EQ(stat(log.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << log;
    }
    umask(old);
}

// What reached a report's text from outside is written as the console shows
// it: controls escaped, a lone carriage return too; the text's own line
// breaks stay.
TEST(LogFile, ControlCharactersOfAReportAreWrittenEscaped)
{
    twtest::TempDir dir;
    std::string log = dir.File("esc.log");
    uint32_t error = 0;
    LogFileDestination* file = OpenLogFileDestination(log.c_str(), true, &error);
    ASSERT_NE(file, nullptr) << error;
    VReportMessageParams line(0x61050046);   // "%1"
    // The argument becomes the whole text. Escape and bell turn into \x1b and \x07 and the
    // carriage return before "over" into \x0d, while the pair before "next" and the bare line feed
    // before "last" stay.
    line.AddTextArgument("220 \x1b]0;owned\x07 ready\rover\r\nnext\nlast");
    line.SetTopic(kTopicInformation);
    file->Report(&line);
    CloseLogFileDestination(file);
    EXPECT_EQ(Contents(log), "220 \\x1b]0;owned\\x07 ready\\x0dover\r\nnext\nlast\n\r\n\r\n");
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
    // Even the object that holds the file is refused a second open of it, and it keeps the file it
    // has.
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
    // A single closing block shows that none of the refused opens wrote to the file.
    EXPECT_EQ(Contents(log), "\r\n\r\n");
}

// The graphical program's answer to a file it cannot open: another file,
// or no log file at all; never an ended start-up.
class OfferingApp : public BaseApp {
public:
    OfferingApp() : BaseApp(false) {}
    std::vector<std::string> reasons;
    std::vector<std::string> answers;

protected:
    // Plays the user: it records the reason shown and hands out the next prepared answer, or
    // refuses when none is left. A true result makes the caller try chosen, so a bad answer leads
    // to another call.
    bool ChooseOtherLogFile(VReportMessageParams& failure, const VString&, VString& chosen) override
    {
        reasons.push_back(failure.GetText());
        if (answers.empty())
            return false;
        chosen = answers.front().c_str();
        // Comes after the assignment to chosen, because the erase destroys the string that c_str
        // pointed into.
        answers.erase(answers.begin());
        return true;
    }
};

TEST(LogFile, TheGraphicalProgramOffersAnotherFileWithThePathAndTheReason)
{
    twtest::TempDir dir;
    // The folder "missing" is not created, so the open fails and the message carries the system's
    // own reason.
    std::string log = dir.File("missing/run.log");
    std::string other = dir.File("other.log");
    std::string reason = "Unable to open log file: " + log + "\n\nNo such file or directory\n";
    {
        VUnknownPointer<OfferingApp> app(new OfferingApp());
        // The first answer fails as well, so the second question has to name that path and not the
        // one from the command line.
        app->answers = {dir.File("missing/again.log"), other};
        VReportMessageParams message;
        ASSERT_TRUE(StartLogging(*app, {"/Log", log.c_str()}, message)) << message.GetText();
        ASSERT_EQ(app->reasons.size(), 2u);
        EXPECT_EQ(app->reasons[0], reason);
        EXPECT_EQ(app->reasons[1],
                  "Unable to open log file: " + dir.File("missing/again.log") + "\n\nNo such file or directory\n");
        EXPECT_TRUE(app->IsLogging());
        app->CloseLogFile();
        // The parsed values are kept outside the app and could reach the next start in this
        // process, so they are cleared here.
        ResetCommandLineValues();
    }
    // The first line repeats the command line as given, with the path that failed, although it now
    // stands in the other file.
    EXPECT_EQ(Contents(other), "prtgcl /Log " + log + "\n\r\n\r\n");
    struct stat info;
    EXPECT_NE(stat(dir.File("missing").c_str(), &info), 0);

    // Refused: the program goes on without a log file.
    VUnknownPointer<OfferingApp> app(new OfferingApp());
    VReportMessageParams message;
    EXPECT_TRUE(StartLogging(*app, {"/Log", log.c_str()}, message));
    EXPECT_EQ(app->reasons, std::vector<std::string>{reason});
    EXPECT_FALSE(app->IsLogging());
    ResetCommandLineValues();
}

TEST(LogFile, ChangedGlobalOptionsReopenOrCloseTheFile)
{
    twtest::TempDir dir;
    std::string first = dir.File("first.log");
    std::string second = dir.File("second.log");
    LogFileDestination* destination = nullptr;
    VReportMessageParams failure;
    // The destination is carried from step to step, so the order of the rows matters. In
    // "command_line_wins" the options say off, yet the file stays open because the command line
    // chose it.
    struct Step {
        const char* name;
        bool fromCommandLine, enabled;
        std::string path;
        bool wasEnabled;
        std::string oldPath;
        bool open;
    } steps[] = {
        {"switched_on", false, true, first, false, "", true},
        {"unchanged_keeps_it", false, true, first, true, first, true},
        {"new_path", false, true, second, true, first, true},
        {"command_line_wins", true, false, "", true, second, true},
        {"switched_off", false, false, second, true, second, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        LogFileDestination* before = destination;
        EXPECT_TRUE(ApplyLogFileOptions(step.fromCommandLine, step.enabled, step.path.c_str(), step.wasEnabled,
                                        step.oldPath.c_str(), destination, failure));
        EXPECT_EQ(destination != nullptr, step.open);
        // The same pointer means the file was not reopened. Other steps are not compared, since a
        // new object may get the address of a freed one.
        if (std::string(step.name) == "unchanged_keeps_it" || std::string(step.name) == "command_line_wins") {
            EXPECT_EQ(destination, before);
        }
        // Logging the step's name shows in the files which of them was open at the time;
        // "switched_off" must turn up in neither.
        ReportMessageCode(kTopicLogOnly, 0x61050046, step.name);
    }
    EXPECT_EQ(Contents(first), "switched_on\nunchanged_keeps_it\n\r\n\r\n");
    EXPECT_EQ(Contents(second), "new_path\ncommand_line_wins\n\r\n\r\n");

    std::string bad = dir.File("missing/x.log");
    EXPECT_FALSE(ApplyLogFileOptions(false, true, bad.c_str(), false, "", destination, failure));
    // A failed open leaves no destination behind, just the reason in failure.
    EXPECT_EQ(destination, nullptr);
    EXPECT_EQ(std::string(failure.GetText()), "Unable to open log file: " + bad + "\n\nNo such file or directory\n");
}

}  // namespace
