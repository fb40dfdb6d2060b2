// The session log a script starts on a local-shell session: the log's
// text or raw bytes, the second start refused, and a file that cannot be
// opened.
#include "halyard/session/script_logging.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/model/terminal_config.h"
#include "halyard/session/session_log.h"
#include "script_refusal.h"
#include "session_bed.h"
#include "support/temp_dir.h"

namespace {

// Kept at namespace scope so that the captureless lambda in SetUp can append to it. SetUp clears
// it, so its size counts the boxes of the current test alone.
std::vector<std::string> g_boxes;

std::string ReadAll(const std::string& path)
{
    // A file that does not exist yet gives an empty string, which lets a wait poll the log before
    // it has been created.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class ScriptLoggingTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_boxes.clear();
        previousBox = Halyard::SessionLog::SetErrorBox([](const char* text) { g_boxes.push_back(text); });
        config = twtest::NewSessionConfig("Local Shell");
        session = new twtest::BedSession(config.Get());
        ASSERT_TRUE(twtest::ConnectAndWait(session));
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, so the session may never have
        // connected. The error box goes back only after the session has ended.
        if (session)
            twtest::EndSession(session);
        Halyard::SessionLog::SetErrorBox(previousBox);
    }
    std::string Refusal(bool start, bool append, bool raw, bool options)
    {
        return twtest::ScriptRefusal([&] { Halyard::ScriptSessionLog(session, start, append, raw, options); });
    }
    void Type(const std::string& text) { twtest::TypeText(session, text); }

    twtest::TempDir home{"tw-script-log"};
    // Declared after `home`, whose path it takes, and so destroyed before the folder goes.
    twtest::ShellHome shell{home.path()};
    VUnknownPointer<SessionConfig> config;
    twtest::BedSession* session = nullptr;
    Halyard::SessionLog::ErrorBox previousBox = nullptr;
};

TEST_F(ScriptLoggingTest, ARawLogHoldsTheHostBytesAndASecondStartIsRefused)
{
    std::string path = home.File("raw.log");
    session->Terminal().m_logFilename.SetValue(path.c_str());
    ASSERT_EQ(Refusal(true, false, true, false), "");
    EXPECT_EQ(Refusal(true, false, true, false), "Logging already enabled");
    // The shell works out 4*5 itself, so the echo of the typed command shows "AW-%s" and only the
    // output can match "AW-20".
    Type("printf 'R\\033[1mAW-%s\\n' $((4*5))\r");
    ASSERT_TRUE(session->WaitScreen("AW-20"));
    twtest::PumpFor(100);
    EXPECT_EQ(Refusal(false, false, false, false), "");
    EXPECT_EQ(session->GetSessionLog(), nullptr);
    // The escape sequence sits between R and AW in the file. The screen consumes it and shows
    // RAW-20, so this match tells host bytes from screen text.
    EXPECT_NE(ReadAll(path).find("R\x1b[1mAW-20"), std::string::npos) << ReadAll(path);
    // Stopping when nothing logs is no error.
    EXPECT_EQ(Refusal(false, false, false, false), "");
}

TEST_F(ScriptLoggingTest, TheSessionsOptionsGiveTheLineMarks)
{
    std::string path = home.File("text.log");
    session->Terminal().m_logFilename.SetValue(path.c_str());
    session->Terminal().m_customLogEachLine.SetValue("> ");
    ASSERT_EQ(Refusal(true, false, false, true), "");
    Type("echo TEXT-$((1+1))\r");
    // The file is polled while the log is still open, so the line has to reach the disk without a
    // stop.
    ASSERT_TRUE(twtest::PumpUntil([&] { return ReadAll(path).find("TEXT-2\r\n") != std::string::npos; }, 10000))
        << ReadAll(path);
    // rfind from position 0 is a starts-with test: the UTF-8 mark comes once at the head, before
    // the first line's "> ".
    EXPECT_EQ(ReadAll(path).rfind("\xEF\xBB\xBF> ", 0), 0u) << ReadAll(path);
}

TEST_F(ScriptLoggingTest, ALogThatCannotBeOpenedFailsTheRequest)
{
    // "plain" is a regular file, so no path below it can be opened.
    session->Terminal().m_logFilename.SetValue((home.Write("plain", "x") + "/x.log").c_str());
    EXPECT_EQ(Refusal(true, false, false, false), "Failed to open log file");
    EXPECT_EQ(session->GetSessionLog(), nullptr);
    EXPECT_EQ(g_boxes.size(), 1u);
}

}  // namespace
