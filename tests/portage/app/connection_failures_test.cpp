// Connections from Portage's connect bar that fail, as a user meets them:
// a server that takes the connection and never answers ends with the
// configured time-out and its reason in the window's box and log pane; a
// refused connection shows each attempt's reason and count and the time to
// the next while it retries, and View > Stop ends the retries. A password
// in the address typed never reaches the log.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStatusBar>

#include <algorithm>
#include <string>

#include "options/screenshot_support.h"
#include "portage_window.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/scripted_ftp_server.h"
#include "support/socat_peer.h"

namespace {

using twtest::SessionStatus;
using twtest::TypeIntoConnectBar;

struct SilentCase {
    const char* name;
    const char* scheme;
    const char* awaited;   // the step the reason names
};

void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << c.name;
}

class SilentServerOnX : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentServerOnX, DISABLED_TheConnectEndsWithTheTimeOutAndItsReasonInTheWindow)
{
    const SilentCase& c = GetParam();
    // Takes the connection and says nothing.
    twtest::ScriptedFtpServer::Options silence;
    silence.greeting = "";
    twtest::ScriptedFtpServer ftp([](twtest::FtpSession&, const std::string&) {}, silence);
    twtest::SocatPeer ssh(twtest::SocatPeer::Mode::Record);
    int port = 0;
    if (std::string(c.scheme) == "ftp") {
        ASSERT_TRUE(ftp.Start());
        port = ftp.port();
    } else {
        TW_START_PEER_OR_SKIP(ssh);
        port = ssh.port();
    }

    twtest::PortageWindow portage(std::string("silent-") + c.name);
    // Two seconds per step, one attempt.
    portage.folder.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n"
                                       "D:\"Connection Idle Timeout\"=00000002\n"
                                       "D:\"Retry Attempts\"=00000000\n"
                                       "D:\"Retry Delay\"=00000001\n");
    std::string box;
    std::vector<std::string> pane;
    int stage = 0;
    portage.modal = [&](QWidget* shown) {
        auto* message = qobject_cast<QMessageBox*>(shown);
        if (message == nullptr || stage != 1)
            return false;
        box = message->text().toStdString();
        twtest::SaveScreenshot(message, std::string("silent_server_box_") + c.name);
        QTest::keyClick(message, Qt::Key_Return);
        stage = 2;
        return true;
    };
    portage.step = [&](MainFrame* main) {
        if (stage == 0) {
            main->resize(1000, 700);
            TypeIntoConnectBar(main, std::string(c.scheme) + "://u:pw@127.0.0.1:" + std::to_string(port));
            stage = 1;
            return false;
        }
        if (stage != 2)
            return false;
        pane = twtest::LogPaneLines(main);
        twtest::SaveScreenshot(main, std::string("silent_server_window_") + c.name);
        return true;
    };
    portage.limitMs = 60000;
    EXPECT_EQ(portage.Run(), 0);

    const std::string reason =
        "No answer from 127.0.0.1:" + std::to_string(port) + " within 2 seconds " + c.awaited + ".";
    EXPECT_NE(box.find(reason), std::string::npos) << box;
    // The log's line names the one attempt.
    EXPECT_TRUE(twtest::AnyLineHas(pane, reason.substr(0, reason.size() - 1) + " (attempt 1 of 1)."))
        << ::testing::PrintToString(pane);
}

const SilentCase kSilentCases[] = {
    {"ftp_greeting", "ftp", "for the greeting"},
    {"sftp_identification", "sftp", "to the connection (SSH identification and key exchange)"},
};

INSTANTIATE_TEST_SUITE_P(Portage, SilentServerOnX, ::testing::ValuesIn(kSilentCases), twtest::NameOfCase());

struct RefusedCase {
    const char* name;
    const char* scheme;
    bool stop;   // View > Stop while it waits to retry
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedConnectionOnX : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedConnectionOnX, DISABLED_EachAttemptSaysWhyAndWhichAndStopEndsTheRetries)
{
    const RefusedCase& c = GetParam();
    const int port = twtest::FreeLoopbackPort();   // nothing listens there
    twtest::PortageWindow portage(std::string("refused-") + c.name);
    // Two retries, two seconds apart.
    portage.folder.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n"
                                       "D:\"Retry Attempts\"=00000002\n"
                                       "D:\"Retry Delay\"=00000002\n");
    std::vector<std::string> statuses;
    std::vector<std::string> shownStatuses;   // as the bar shows them
    std::string box;
    std::vector<std::string> pane;
    int stage = 0;
    int quietTicks = 0;
    portage.modal = [&](QWidget* shown) {
        auto* message = qobject_cast<QMessageBox*>(shown);
        if (message == nullptr)
            return false;
        box = message->text().toStdString();
        QTest::keyClick(message, Qt::Key_Return);
        stage = 3;
        return true;
    };
    portage.step = [&](MainFrame* main) {
        std::string status = SessionStatus(main);
        if (!status.empty() && (statuses.empty() || statuses.back() != status))
            statuses.push_back(status);
        std::string shown = SessionStatus(main, true);
        if (!shown.empty() && (shownStatuses.empty() || shownStatuses.back() != shown))
            shownStatuses.push_back(shown);
        if (stage == 0) {
            main->resize(1000, 700);
            TypeIntoConnectBar(main, std::string(c.scheme) + "://u:pw@127.0.0.1:" + std::to_string(port));
            stage = 1;
            return false;
        }
        if (stage == 1 && c.stop && status.rfind("Attempt 1 of 3", 0) == 0) {
            twtest::SaveScreenshot(main, std::string("refused_waiting_") + c.name);
            EXPECT_TRUE(twtest::ChooseMenuEntry(main, "actionViewStop"));
            stage = 2;
            return false;
        }
        // Stopped: no attempt follows in three retry delays.
        if (stage == 2 && ++quietTicks < 600)
            return false;
        if (stage < 2)
            return false;
        pane = twtest::LogPaneLines(main);
        twtest::SaveScreenshot(main, std::string("refused_end_") + c.name);
        return true;
    };
    portage.limitMs = 60000;
    EXPECT_EQ(portage.Run(), 0);

    auto refusal = [](int attempt) {
        return "Attempt " + std::to_string(attempt) + " of 3 to connect to 127.0.0.1 failed: Connection refused";
    };
    // The wait names when the next attempt comes and counts down to it;
    // the log has it once.
    auto waiting = std::find(statuses.begin(), statuses.end(), refusal(1) + ".  Next attempt in 2 seconds.");
    ASSERT_NE(waiting, statuses.end()) << ::testing::PrintToString(statuses);
    if (!c.stop) {
        EXPECT_NE(std::find(waiting, statuses.end(), refusal(1) + ".  Next attempt in 1 second."), statuses.end())
            << ::testing::PrintToString(statuses);
    }
    // The session's half of a 1,000-pixel window has no room for the whole
    // line: the bar leaves out its middle, so that the attempt and the
    // countdown both show.
    EXPECT_TRUE(std::any_of(shownStatuses.begin(), shownStatuses.end(), [](const std::string& line) {
        return line.rfind("Attempt 1 of 3", 0) == 0 && line.find("Next attempt in 2 seconds.") != std::string::npos;
    })) << ::testing::PrintToString(shownStatuses);
    EXPECT_EQ(std::count_if(pane.begin(), pane.end(),
                            [&](const std::string& line) { return line.find(refusal(1)) != std::string::npos; }),
              1)
        << ::testing::PrintToString(pane);
    // The address typed carried a password: the log names it without.
    EXPECT_TRUE(twtest::AnyLineHas(pane, "established for address " + std::string(c.scheme) + "://u@127.0.0.1:"))
        << ::testing::PrintToString(pane);
    EXPECT_FALSE(twtest::AnyLineHas(pane, "u:pw@")) << ::testing::PrintToString(pane);
    if (c.stop) {
        EXPECT_FALSE(twtest::AnyLineHas(statuses, refusal(2))) << ::testing::PrintToString(statuses);
        EXPECT_TRUE(box.empty()) << box;
        EXPECT_EQ(statuses.back().find("Next attempt in"), std::string::npos) << ::testing::PrintToString(statuses);
        return;
    }
    EXPECT_TRUE(twtest::AnyLineHas(pane, refusal(2))) << ::testing::PrintToString(pane);
    EXPECT_FALSE(twtest::AnyLineHas(pane, refusal(3))) << ::testing::PrintToString(pane);
    EXPECT_EQ(box.rfind("Attempt to connect to 127.0.0.1 failed.\n\nConnection refused", 0), 0u) << box;
}

const RefusedCase kRefusedCases[] = {
    {"ftp_retries", "ftp", false},
    {"sftp_retries", "sftp", false},
    {"ftp_stopped", "ftp", true},
    {"sftp_stopped", "sftp", true},
};

INSTANTIATE_TEST_SUITE_P(Portage, RefusedConnectionOnX, ::testing::ValuesIn(kRefusedCases), twtest::NameOfCase());

TEST(ConnectionFailures, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("Portage/SilentServerOnX.DISABLED_*:Portage/RefusedConnectionOnX.DISABLED_*",
                                    {"silent_server_box_ftp_greeting", "silent_server_box_sftp_identification",
                                     "refused_waiting_sftp_stopped", "refused_end_ftp_retries"});
}

}  // namespace
