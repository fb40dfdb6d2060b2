// Command-line operations against a live sshd over SFTP and SCP, run the way
// the console tool runs them: a URL download into a local folder with the
// URL's password in no printed line and no log file, and the delete,
// rename, listing and change of mode items changing the server's files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../config/model/test_protocols.h"
#include "../../engine/scripted_ssh_login.h"
#include "console_driver.h"
#include "engine/sftp/sftp_connection.h"
#include "foundation/runtime/resolver.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/transport_harness.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"

namespace {

// Handed to RegisterFileClientSshProtocols as a plain function, so its signature has to match what
// that call expects.
IConnectConfig* NewSftp(VProfileKey* key, ConnectConfigOwner* owner)
{
    return new SFTPConfig(key, owner);
}

// The name labels the test case and goes into the run folder's name, while the scheme goes into
// the URLs.
struct Protocol {
    const char* name;
    const char* scheme;
};
void PrintTo(const Protocol& p, std::ostream* os)
{
    *os << p.name;
}
const Protocol kProtocols[] = {{"sftp", "sftp"}, {"scp", "scp"}};

class ConsoleSshTest : public ::testing::TestWithParam<Protocol> {
protected:
    // Runs once per test and protocol. The registrations come before the peer is started, and
    // base_ is set only after the peer and its password user are known, so a run that stops early
    // leaves base_ empty.
    void SetUp() override
    {
        twtest::QtApp();
        // The resolver belongs to the process and outlives a single test, so it is started only
        // when none is there yet.
        if (!GetProcessResolver())
            StartProcessResolver();
        twtest::RegisterFileClientSshProtocols(NewSftp);
        RegisterSftpConnections();
        sshtest::StartTransportRuntime();
        if (!sshd_.Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd_.why());
        if (sshd_.password().empty())
            TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
        login_.script.user = sshtest::Wide(sshd_.user());
        login_.script.passwords = {sshtest::Wide(sshd_.password())};
        // The entry lies in storage of the C library and is not freed here.
        account_ = getpwnam(sshd_.user().c_str());
        ASSERT_NE(account_, nullptr);
        // This has to come before the mkdir, because the new folder's name starts with the same
        // prefix.
        twtest::RemoveStaleRunFolders(account_->pw_dir, "console-ssh-");
        // The process id and the protocol keep runs apart: process 4321 testing scp gets
        // "console-ssh-4321-scp" in the login's home folder.
        base_ = std::string(account_->pw_dir) + "/console-ssh-" + std::to_string(getpid()) + "-" + GetParam().name;
        ASSERT_EQ(mkdir(base_.c_str(), 0755), 0);
        // The folder is made by the test's own user with mode 0755, so the login could not create,
        // rename or delete entries in it until it becomes the owner.
        Own(base_);
    }
    void TearDown() override
    {
        // base_ is empty when SetUp stopped early, and then there is nothing to remove.
        if (!base_.empty())
            twtest::RunProcess({"rm", "-rf", base_});
        twtest::UnregisterProtocols();
    }

    void Own(const std::string& path) { chown(path.c_str(), account_->pw_uid, account_->pw_gid); }
    // The stream is a temporary that closes at the end of its statement, so the data is on disk
    // before the owner changes and the path is returned.
    std::string MakeFile(const std::string& name, const std::string& data = "data")
    {
        std::string path = base_ + "/" + name;
        std::ofstream(path) << data;
        Own(path);
        return path;
    }
    // lstat does not follow links, so a dangling link still counts as existing.
    static bool Exists(const std::string& path)
    {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0;
    }
    // The path follows the port directly and so must begin with a slash. The password is part of
    // the result, which is why the first test can look for it in the output and the log.
    std::string Url(const std::string& path) const
    {
        return std::string(GetParam().scheme) + "://" + sshd_.user() + ":" + sshd_.password() + "@127.0.0.1:" +
               std::to_string(sshd_.port()) + path;
    }
    // Runs one line with the scripted login.
    uint32_t Run(twtest::ConsoleDriver& driver, const std::vector<std::string>& words)
    {
        // Each line runs with a driver of its own, so the login is set on the driver here and not
        // once in SetUp.
        driver.transportSetup = twtest::ScriptedSshLoginSetup(login_);
        return driver.Run(words);
    }

    twtest::SshdPeer sshd_;
    twtest::ScriptedSshLogin login_;
    twtest::TempDir config_;
    struct passwd* account_ = nullptr;
    std::string base_;
};

TEST_P(ConsoleSshTest, AUrlDownloadsIntoTheFolderWithThePasswordNowhere)
{
    MakeFile("f.bin", std::string(100000, 'b'));
    twtest::TempDir local;
    std::string log = config_.File("run.log");
    twtest::ConsoleDriver run(config_.path());
    // The URL's path starts at the login's home folder.
    std::string relative = base_.substr(strlen(account_->pw_dir) + 1) + "/f.bin";
    // With home "/home/u" and base_ "/home/u/console-ssh-7-scp", dropping the home folder and its
    // slash leaves "console-ssh-7-scp", so the URL's path is "/~/console-ssh-7-scp/f.bin;type=i".
    ASSERT_EQ(Run(run, {"/Log", log, Url("/~/" + relative + ";type=i"), local.path()}), 0u) << run.All();
    std::ifstream copy(local.File("f.bin"), std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(copy), {}) == std::string(100000, 'b'));
    EXPECT_EQ(run.All().find(sshd_.password()), std::string::npos);
    std::ifstream written(log);
    std::string logged((std::istreambuf_iterator<char>(written)), {});
    // An empty log would let the search for the password pass without proving anything.
    EXPECT_FALSE(logged.empty());
    EXPECT_EQ(logged.find(sshd_.password()), std::string::npos);
}

TEST_P(ConsoleSshTest, DeleteRenameListAndChmodChangeTheServersFiles)
{
    std::string gone = MakeFile("gone.txt");
    MakeFile("old.txt");
    std::string mode = MakeFile("mode.txt");
    // chmod is not subject to the umask, so the file starts at exactly 0644 and the later 0600
    // must come from the command.
    chmod(mode.c_str(), 0644);

    twtest::ConsoleDriver del(config_.path());
    EXPECT_EQ(Run(del, {"/Delete", Url(gone)}), 0u) << del.All();
    EXPECT_FALSE(Exists(gone));

    twtest::ConsoleDriver rename(config_.path());
    EXPECT_EQ(Run(rename, {"/Rename", Url(base_ + "/old.txt"), "new.txt"}), 0u) << rename.All();
    EXPECT_FALSE(Exists(base_ + "/old.txt"));
    EXPECT_TRUE(Exists(base_ + "/new.txt"));

    twtest::ConsoleDriver change(config_.path());
    EXPECT_EQ(Run(change, {"/Chmod", "600", Url(mode)}), 0u) << change.All();
    struct stat info {};
    ASSERT_EQ(stat(mode.c_str(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    twtest::ConsoleDriver list(config_.path());
    // This listing depends on the steps above, since new.txt exists only after the rename.
    EXPECT_EQ(Run(list, {"/List", Url(base_)}), 0u) << list.All();
    for (const char* name : {"new.txt", "mode.txt"})
        EXPECT_EQ(list.Count(name), 1u) << name << "\n" << list.All();
}

INSTANTIATE_TEST_SUITE_P(Protocols, ConsoleSshTest, ::testing::ValuesIn(kProtocols), twtest::NameOfCase());

}  // namespace
