// Starting the partner client: an argument recorder installed beside the
// program as the partner shows what the started program received.
#include "options/sibling_launch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <QWidget>

#include <string>

#include "config/model/sibling_programs.h"
#include "sibling_support.h"
#include "support/process.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::Pair;

// Starts the partner through the launch functions and compares what a recorder script received
// with this list, one argument per line. The values hold quotes, blanks, backslashes and shell
// signs, which would arrive split or altered if a shell read them on the way. Each test builds a
// Pair first, because its constructor lays out both programs and runs the detection the launch
// depends on. Successful launches are checked by ExpectRecorded, and failed ones by
// ExpectFailureBox from what a MessageBoxWatch caught.
const QStringList kArguments = {"/S",
                                "Work/my \"quoted\" session",
                                "back\\slash\\",
                                "$(touch pwned); `id` | & > < ;",
                                "-F",
                                "--help",
                                "two  blanks",
                                "'single'"};

std::string Lines(const QStringList& list)
{
    std::string text;
    for (const QString& item : list)
        text += item.toStdString() + "\n";
    return text;
}

void ExpectRecorded(Pair& pair)
{
    pid_t pid = 0;
    EXPECT_EQ(pair.Recorded(pid), Lines(kArguments));
    // The pid stays 0 if nothing was recorded in time, and kill with pid 0 addresses the caller's
    // own process group, so the next check would pass for the wrong reason.
    ASSERT_GT(pid, 0);
    // Still sleeping: the launch did not wait for it; and it is nobody's
    // child here, so nothing is left to reap.
    EXPECT_EQ(kill(pid, 0), 0);
    EXPECT_TRUE(twtest::ChildProcesses(getpid()).empty());
    // Waits up to three seconds for the recorder, which sleeps for one, then looks again: a child
    // that had ended unreaped would show up now.
    for (int i = 0; i < 300 && kill(pid, 0) == 0; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(twtest::ChildProcesses(getpid()).empty());
}

TEST(SiblingLaunch, TheTerminalClientGetsEachArgumentAsOneValue)
{
    Pair pair("Portage", "Portage", "Halyard");
    ASSERT_TRUE(IsTerminalClientInstalled());
    QWidget parent;
    twtest::MessageBoxWatch watch;
    EXPECT_TRUE(LaunchTerminalClient(&parent, kArguments));
    ExpectRecorded(pair);
    EXPECT_FALSE(watch.seen().shown);
}

TEST(SiblingLaunch, TheFileClientFromAFolderWithABlank)
{
    Pair pair("Halyard", "my apps/Halyard", "my apps/Portage");
    ASSERT_TRUE(IsFileClientInstalled());
    EXPECT_TRUE(LaunchFileClient(nullptr, kArguments));
    ExpectRecorded(pair);
}

TEST(SiblingLaunch, AQuotedPathLosesItsQuotes)
{
    Pair pair("Portage", "Portage", "Halyard");
    // The quotes around the path have to be stripped before the start, or the file would not be
    // found under that name.
    EXPECT_TRUE(LaunchProgram(QString("\"%1\"").arg(QString::fromStdString(pair.partner())), kArguments));
    ExpectRecorded(pair);
    EXPECT_FALSE(LaunchProgram("", kArguments));
}

// What went wrong, over the given parent.
void ExpectFailureBox(const twtest::SeenBox& seen, QWidget* parent, const char* product, const std::string& path)
{
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.code, 0xE1380003u);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.parent, parent);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text.trimmed().toStdString(),
              std::string(product) + " could not be launched from the following location:\n" + path);
}

TEST(SiblingLaunch, AMissingPartnerIsReported)
{
    Pair pair("Portage", "Portage", "Halyard");
    // Removed only after Pair has run the detection, so the launch still has a path to try and to
    // name in its message.
    ASSERT_EQ(unlink(pair.partner().c_str()), 0);
    QWidget parent;
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(LaunchTerminalClient(&parent, kArguments));
    ExpectFailureBox(watch.seen(), &parent, "Halyard", pair.partner());
}

TEST(SiblingLaunch, APartnerThatCannotRunIsReported)
{
    Pair pair("Halyard", "Halyard", "Portage");
    // Without any execute bit the start fails even for root, while the file itself is still there.
    ASSERT_EQ(chmod(pair.partner().c_str(), 0644), 0);
    QWidget parent;
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(LaunchFileClient(&parent, kArguments));
    ExpectFailureBox(watch.seen(), &parent, "Portage", pair.partner());
}

}  // namespace
