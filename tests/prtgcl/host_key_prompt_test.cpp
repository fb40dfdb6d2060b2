// The console tool's host-key question on a real terminal (a pty): a new
// key is accepted once (the next run asks again), accepted and saved (the
// next run is silent) or refused (the run fails); a changed key is always
// asked about, also with /AcceptHostKeys, and refused without a prompt
// under /NoPrompt, with the warning and the question it could not ask.
// Saved keys go into the configuration folder /F names, or where its
// Global.ini says, never into the account's own folder.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/peer.h"
#include "support/process.h"
#include "support/pty_terminal.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

const char kQuestionWithSave[] = "Accept & [S]ave, Accept [O]nce, [C]ancel?";
const char kNewKey[] = "does not contain an entry for the hostname 127.0.0.1";
const char kChangedKey[] = "is different from the host key";

struct ToolRun {
    std::string terminal;
    int status = -1;
};

class HostKeyPrompt : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("ssh-keygen"))
            TW_SKIP_WITHOUT_PEER("ssh-keygen is needed");
        TW_START_PEER_OR_SKIP(sshd_);
        if (sshd_.password().empty())
            TW_SKIP_WITHOUT_PEER("the test account needs root");
        config_ = dir_.path() + "/cfg";
        ASSERT_EQ(mkdir(config_.c_str(), 0700), 0);
        home_ = dir_.path() + "/home";
        ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
        accountKey_ = twtest::ReadFileContents(AccountKeyFile());
    }
    void TearDown() override
    {
        if (home_.empty())
            return;
        // The account's own folder is left as it was.
        EXPECT_EQ(twtest::ReadFileContents(AccountKeyFile()), accountKey_);
        EXPECT_FALSE(Exists(home_ + "/.tarnwick/Config"));
    }

    // Lists the account's home folder through `peer` on the pty, answering
    // the steps.
    ToolRun List(const twtest::SshdPeer& peer, const std::vector<twtest::Step>& steps,
             const std::vector<std::string>& options = {})
    {
        std::vector<std::string> words = {TW_PRTGCL, "/F", config_, "/RetryCount", "0", "/Password", peer.password()};
        prtgcltest::SettleFolderOf(words);
        words.insert(words.end(), options.begin(), options.end());
        words.push_back("/List");
        struct passwd* account = getpwnam(peer.user().c_str());
        const std::string home = account ? account->pw_dir : "/";
        words.push_back("sftp://" + peer.user() + "@127.0.0.1:" + std::to_string(peer.port()) + home);
        twtest::PtyRun pty = twtest::RunOnTerminal(
            [&] {
                setenv("HOME", home_.c_str(), 1);
                std::vector<char*> argv;
                for (std::string& word : words)
                    argv.push_back(&word[0]);
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                return std::string("exec failed");
            },
            steps);
        ToolRun run;
        run.terminal = pty.transcript;
        run.status = WIFEXITED(pty.status) ? WEXITSTATUS(pty.status) : -1;
        EXPECT_EQ(pty.report, "");
        return run;
    }
    // The saved key of the server in `folder`: one file per host and port.
    std::string KeyFile(const std::string& folder) const
    {
        return folder + "/127.0.0.1_127.0.0.1_" + std::to_string(sshd_.port()) + ".pub";
    }
    std::string KeyFile() const { return KeyFile(config_ + "/KnownHosts"); }
    std::string SavedKey() const { return twtest::ReadFileContents(KeyFile()); }
    // Where the key went before host keys followed the configuration folder.
    std::string AccountKeyFile() const
    {
        struct passwd* me = getpwuid(getuid());
        return KeyFile(std::string(me ? me->pw_dir : "/") + "/.tarnwick/Config/KnownHosts");
    }
    static bool Exists(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    static void Store(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    twtest::SshdPeer sshd_;
    twtest::TempDir dir_{"prtgcl-host-key"};
    std::string config_;
    std::string home_;
    std::string accountKey_;
};

TEST_F(HostKeyPrompt, CancelFailsAcceptOnceAsksAgainAndSaveMakesTheNextRunSilent)
{
    // An unknown key is asked again; cancel refuses it.
    ToolRun cancelled = List(sshd_, {{kQuestionWithSave, "x"}, {kQuestionWithSave, "c"}});
    EXPECT_NE(cancelled.status, 0) << cancelled.terminal;
    EXPECT_NE(cancelled.terminal.find(kNewKey), std::string::npos) << cancelled.terminal;
    EXPECT_NE(cancelled.terminal.find("SHA-2 hash: "), std::string::npos) << cancelled.terminal;
    EXPECT_EQ(Count(cancelled.terminal, kQuestionWithSave), 2) << cancelled.terminal;
    EXPECT_EQ(SavedKey(), "");

    ToolRun once = List(sshd_, {{kQuestionWithSave, "O"}});
    EXPECT_EQ(once.status, 0) << once.terminal;
    EXPECT_EQ(SavedKey(), "") << "accepted once, not saved";

    ToolRun saved = List(sshd_, {{kQuestionWithSave, "s"}});
    EXPECT_EQ(saved.status, 0) << saved.terminal;
    EXPECT_NE(saved.terminal.find(kNewKey), std::string::npos) << "asked again after Accept Once";
    EXPECT_NE(SavedKey().find("BEGIN SSH2 PUBLIC KEY"), std::string::npos);
    // Beside the hex digest, the fingerprint as OpenSSH prints it for the same key.
    std::string converted = dir_.File("converted.pub");
    Store(converted, twtest::RunProcess({"ssh-keygen", "-i", "-f", KeyFile()}).output);
    std::string listed = twtest::RunProcess({"ssh-keygen", "-l", "-E", "sha256", "-f", converted}).output;
    size_t from = listed.find("SHA256:");
    ASSERT_NE(from, std::string::npos) << listed;
    std::string openssh = listed.substr(from, listed.find(' ', from) - from);
    EXPECT_NE(saved.terminal.find(openssh + "\r\n"), std::string::npos) << openssh << "\n" << saved.terminal;

    ToolRun silent = List(sshd_, {});
    EXPECT_EQ(silent.status, 0) << silent.terminal;
    EXPECT_EQ(silent.terminal.find("[C]ancel"), std::string::npos) << silent.terminal;
}

TEST_F(HostKeyPrompt, AChangedKeyIsAskedAboutEvenWithAcceptHostKeysAndRefusedWithoutAPrompt)
{
    ASSERT_EQ(List(sshd_, {{kQuestionWithSave, "s"}}).status, 0);
    const std::string server = SavedKey();
    ASSERT_NE(server, "");
    // Another key, as ssh-keygen exports it, stored for this server.
    const std::string other = dir_.File("other");
    ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other}).exitCode, 0);
    const std::string stored = twtest::RunProcess({"ssh-keygen", "-e", "-f", other + ".pub"}).output;
    ASSERT_NE(stored.find("BEGIN SSH2 PUBLIC KEY"), std::string::npos) << stored;
    Store(KeyFile(), stored);

    ToolRun asked = List(sshd_, {{kQuestionWithSave, "c"}}, {"/AcceptHostKeys"});
    EXPECT_NE(asked.status, 0) << asked.terminal;
    EXPECT_NE(asked.terminal.find(kChangedKey), std::string::npos) << asked.terminal;
    EXPECT_EQ(SavedKey(), stored);

    // Not asked, but the warning and the question it could not ask are shown.
    ToolRun refused = List(sshd_, {}, {"/AcceptHostKeys", "/NoPrompt"});
    EXPECT_NE(refused.status, 0) << refused.terminal;
    EXPECT_NE(refused.terminal.find(kChangedKey), std::string::npos) << refused.terminal;
    EXPECT_EQ(Count(refused.terminal, kQuestionWithSave), 1) << refused.terminal;
    EXPECT_NE(refused.terminal.find(std::string("/NoPrompt: the question \"") + kQuestionWithSave + "\" could not be asked."),
              std::string::npos)
        << refused.terminal;
    EXPECT_EQ(SavedKey(), stored);
}

TEST_F(HostKeyPrompt, AcceptHostKeysSavesIntoTheConfigurationFolder)
{
    ToolRun run = List(sshd_, {}, {"/AcceptHostKeys"});
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(run.terminal.find("[C]ancel"), std::string::npos) << run.terminal;
    EXPECT_NE(SavedKey().find("BEGIN SSH2 PUBLIC KEY"), std::string::npos);
    // The folder it uses is recorded in the configuration.
    EXPECT_NE(twtest::ReadFileContents(config_ + "/Global.ini")
                  .find("S:\"Host Key Database Location\"=" + config_ + "/KnownHosts/"),
              std::string::npos);
}

TEST_F(HostKeyPrompt, GlobalIniChoosesTheDatabaseAndAutomaticAcceptance)
{
    const std::string elsewhere = dir_.path() + "/elsewhere/";
    Store(config_ + "/Global.ini", "S:\"Host Key Database Location\"=" + elsewhere +
                                       "\nD:\"Automatically Accept Host Keys\"=00000001\n");
    ToolRun run = List(sshd_, {});
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(run.terminal.find("[C]ancel"), std::string::npos) << run.terminal;
    EXPECT_NE(twtest::ReadFileContents(KeyFile(elsewhere)).find("BEGIN SSH2 PUBLIC KEY"), std::string::npos);
    EXPECT_EQ(SavedKey(), "");
}

// A relative /F is taken from the folder the run starts in, once: what the
// run stores is absolute. A relative location stored by an older run is
// taken from the configuration folder, so a host-key file another user
// planted in a later run's current folder is not trusted.
TEST_F(HostKeyPrompt, TrustIsNeverTakenFromTheCurrentFolder)
{
    const std::string start = dir_.path() + "/start";
    ASSERT_EQ(mkdir(start.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((start + "/cfgrel").c_str(), 0700), 0);
    twtest::SettleWithoutPassphrase(start + "/cfgrel");
    const std::string url = "sftp://" + sshd_.user() + "@127.0.0.1:" + std::to_string(sshd_.port()) + "/";
    const prtgcltest::Environment env = {{"HOME", home_}};
    twtest::ProcessResult first = prtgcltest::RunDetachedIn(
        start, {"/F", "cfgrel", "/RetryCount", "0", "/Password", sshd_.password(), "/NoPrompt", "/AcceptHostKeys",
                "/List", url},
        env);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string global = twtest::ReadFileContents(start + "/cfgrel/Global.ini");
    EXPECT_NE(global.find("S:\"Host Key Database Location\"=" + start + "/cfgrel/KnownHosts/\n"), std::string::npos)
        << global;
    const std::string key = twtest::ReadFileContents(KeyFile(start + "/cfgrel/KnownHosts"));
    ASSERT_NE(key.find("BEGIN SSH2 PUBLIC KEY"), std::string::npos);

    twtest::SettleWithoutPassphrase(config_);
    std::ofstream(config_ + "/Global.ini", std::ios::app) << "S:\"Host Key Database Location\"=planted/KnownHosts/\n";
    const std::string elsewhere = dir_.path() + "/elsewhere";
    twtest::RunProcess({"mkdir", "-p", elsewhere + "/planted"});
    twtest::RunProcess({"cp", "-a", start + "/cfgrel/KnownHosts", elsewhere + "/planted/"});
    twtest::ProcessResult later = prtgcltest::RunDetachedIn(
        elsewhere, {"/F", config_, "/RetryCount", "0", "/Password", sshd_.password(), "/NoPrompt", "/List", url}, env);
    EXPECT_NE(later.exitCode, 0) << later.output;
    EXPECT_NE(later.output.find(kNewKey), std::string::npos) << later.output;
}

}  // namespace
