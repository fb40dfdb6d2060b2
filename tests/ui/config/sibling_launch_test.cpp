// Starting the partner client: an argument recorder installed beside the
// program as the partner shows what the started program received.
#include "ui/config/sibling_launch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <QWidget>

#include <string>

#include "config/model/sibling_programs.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "ui/common/widget_test_support.h"

namespace {

// Writes its pid, then its arguments one per line, then sleeps a second.
const char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/argv\"\n"
    "echo $$ > \"$out.pid\"\n"
    ": > \"$out.tmp\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
    "mv \"$out.tmp\" \"$out\"\n"
    "sleep 1\n";

// TestOwnPath carries no state of its own, so the path it answers with travels through this
// global, which a Pair sets before detection runs.
std::string g_ownPath;

bool TestOwnPath(VString& path)
{
    path = g_ownPath.c_str();
    return true;
}

// The program runs as `application` at `own`; the recorder is `partner`.
class Pair {
public:
    // The path and its reader must be in place before DetectSiblingPrograms, so that detection
    // starts from the temporary folder and not from where the test binary lives. The partner has
    // to be on disk by then too.
    Pair(const char* application, const std::string& own, const std::string& partner) : dir_("launch")
    {
        twtest::App();
        // For "my apps/Halyard" this makes "my apps". One level is made, and the partner must
        // share it, since no other folder is created for it.
        if (own.find('/') != std::string::npos)
            mkdir(dir_.File(own.substr(0, own.rfind('/'))).c_str(), 0755);
        dir_.Write(own, "#!/bin/sh\n", 0755);
        dir_.Write(partner, kRecorder, 0755);
        g_ownPath = dir_.File(own);
        old_ = SetOwnPathReader(TestOwnPath);
        DetectSiblingPrograms(application);
        partner_ = dir_.File(partner);
        folder_ = partner_.substr(0, partner_.rfind('/'));
    }
    ~Pair()
    {
        // The reader goes back first, so the second detection no longer starts from g_ownPath. The
        // temporary folder is removed after this body, when the members are destroyed.
        SetOwnPathReader(old_);
        DetectSiblingPrograms("");
    }

    const std::string& partner() const { return partner_; }
    // What the recorder wrote, once it has; empty after five seconds.
    std::string Recorded(pid_t& pid)
    {
        // The recorder moves argv into place as its last step before sleeping, so once it exists
        // the arguments are complete and the pid file is already written. On a timeout pid keeps
        // the caller's value.
        for (int i = 0; i < 500; ++i) {
            if (access((folder_ + "/argv").c_str(), F_OK) == 0) {
                pid = atoi(twtest::ReadFileContents(folder_ + "/argv.pid").c_str());
                return twtest::ReadFileContents(folder_ + "/argv");
            }
            QTest::qWait(10);
        }
        return std::string();
    }

private:
    twtest::TempDir dir_;
    std::string partner_;
    std::string folder_;
    OwnPathReader old_;
};

// Going through a shell, or joining and splitting a command line, would change at least one of
// these: quotes, a trailing backslash, substitutions, doubled blanks. The ones shaped like options
// must arrive as plain values too.
const QStringList kArguments = {"/S",
                                "Work/my \"quoted\" session",
                                "back\\slash\\",
                                "$(touch pwned); `id` | & > < ;",
                                "-F",
                                "--help",
                                "two  blanks",
                                "'single'"};

// Matches the recorder's printf: a newline after each item, the last one included. Items must hold
// no newline themselves.
std::string Lines(const QStringList& list)
{
    std::string text;
    for (const QString& item : list)
        text += item.toStdString() + "\n";
    return text;
}

void ExpectRecorded(Pair& pair)
{
    // Zero marks a recorder that never reported. It must stop the test here, because kill(0, 0)
    // addresses our own process group and would succeed.
    pid_t pid = 0;
    EXPECT_EQ(pair.Recorded(pid), Lines(kArguments));
    ASSERT_GT(pid, 0);
    // Still sleeping: the launch did not wait for it; and it is nobody's
    // child here, so nothing is left to reap.
    EXPECT_EQ(kill(pid, 0), 0);
    EXPECT_TRUE(twtest::ChildProcesses(getpid()).empty());
    // Allows 300 waits of 10 ms, about three seconds, for the recorder's one-second sleep to end,
    // so that the children are looked at again after its exit.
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
    // No parent widget is needed when the launch succeeds, and the blank in the folder's name must
    // not split the program path.
    EXPECT_TRUE(LaunchFileClient(nullptr, kArguments));
    ExpectRecorded(pair);
}

TEST(SiblingLaunch, AQuotedPathLosesItsQuotes)
{
    Pair pair("Portage", "Portage", "Halyard");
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
    // Removed after Pair has run the detection, so the launch is attempted on a known path and
    // fails there.
    ASSERT_EQ(unlink(pair.partner().c_str()), 0);
    QWidget parent;
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(LaunchTerminalClient(&parent, kArguments));
    ExpectFailureBox(watch.seen(), &parent, "Halyard", pair.partner());
}

TEST(SiblingLaunch, APartnerThatCannotRunIsReported)
{
    Pair pair("Halyard", "Halyard", "Portage");
    // Without an execute bit even root cannot run the file, so the test holds for root as well.
    ASSERT_EQ(chmod(pair.partner().c_str(), 0644), 0);
    QWidget parent;
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(LaunchFileClient(&parent, kArguments));
    ExpectFailureBox(watch.seen(), &parent, "Portage", pair.partner());
}

}  // namespace
