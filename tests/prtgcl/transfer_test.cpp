// End-to-end runs of the console tool against real servers: each operation
// as a user types it, its files checked on the server's disk.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/sshd_peer.h"
#include "support/vsftpd_peer.h"

namespace {

twtest::ProcessResult RunTool(std::vector<std::string> words)
{
    words.insert(words.begin(), {"setsid", "-w", TW_PRTGCL});
    return twtest::RunProcess(words);
}

class FtpRun : public ::testing::TestWithParam<twtest::FtpsMode> {
protected:
    FtpRun() : peer(GetParam()) {}
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(peer);
        config = dir.path() + "/cfg";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        std::string why;
        if (GetParam() != twtest::FtpsMode::kNone) {
            ASSERT_TRUE(peer.MakeTrustedRoots(config + "/TrustedRootCertificates", why)) << why;
        }
        account = getpwnam(peer.user().c_str());
        ASSERT_NE(account, nullptr);
        base = peer.home() + "/prtgcl-" + std::to_string(getpid());
        ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
        chown(base.c_str(), account->pw_uid, account->pw_gid);
    }
    void TearDown() override
    {
        if (!base.empty())
            twtest::RunProcess({"rm", "-rf", base});
    }
    std::string Url(const std::string& path) const
    {
        const char* scheme = GetParam() == twtest::FtpsMode::kNone       ? "ftp"
                             : GetParam() == twtest::FtpsMode::kExplicit ? "ftpes"
                                                                          : "ftps";
        return std::string(scheme) + "://" + peer.user() + ":" + peer.password() + "@127.0.0.1:" +
               std::to_string(peer.port()) + path;
    }

    twtest::VsftpdPeer peer;
    twtest::TempDir dir{"prtgcl"};
    std::string config;
    std::string base;
    struct passwd* account = nullptr;
};

TEST_P(FtpRun, UploadListChmodRenameDelete)
{
    std::string local = dir.Write("up.txt", "console upload\n");
    twtest::ProcessResult up = RunTool({"/F", config, "/RetryCount", "0", local, Url(base + "/up.txt")});
    EXPECT_EQ(up.exitCode, 0) << up.output << up.errors << peer.Log();
    EXPECT_EQ(twtest::ReadFileContents(base + "/up.txt"), "console upload\n");

    twtest::ProcessResult list = RunTool({"/F", config, "/List", Url(base)});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("up.txt"), std::string::npos) << list.output;

    twtest::ProcessResult mode = RunTool({"/F", config, "/Chmod", "600", Url(base + "/up.txt")});
    EXPECT_EQ(mode.exitCode, 0) << mode.output;
    struct stat info;
    ASSERT_EQ(stat((base + "/up.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    twtest::ProcessResult rename = RunTool({"/F", config, "/Rename", Url(base + "/up.txt"), "moved.txt"});
    EXPECT_EQ(rename.exitCode, 0) << rename.output;
    EXPECT_EQ(twtest::ReadFileContents(base + "/moved.txt"), "console upload\n");

    twtest::ProcessResult del = RunTool({"/F", config, "/Delete", Url(base + "/moved.txt")});
    EXPECT_EQ(del.exitCode, 0) << del.output;
    EXPECT_NE(stat((base + "/moved.txt").c_str(), &info), 0);

    twtest::ProcessResult missing =
        RunTool({"/F", config, "/RetryCount", "0", Url(base + "/none.txt"), dir.path()});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("none.txt"), std::string::npos) << missing.output;
}

TEST_P(FtpRun, DownloadsAFileNamedByItsUrl)
{
    std::string file = base + "/down.txt";
    {
        std::ofstream(file) << "console download\n";
    }
    chown(file.c_str(), account->pw_uid, account->pw_gid);
    std::string back = dir.path() + "/back";
    ASSERT_EQ(mkdir(back.c_str(), 0700), 0);
    twtest::ProcessResult down = RunTool({"/F", config, "/RetryCount", "0", Url(file), back});
    EXPECT_EQ(down.exitCode, 0) << down.output;
    EXPECT_EQ(twtest::ReadFileContents(back + "/down.txt"), "console download\n");
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, FtpRun,
                         ::testing::Values(twtest::FtpsMode::kNone, twtest::FtpsMode::kExplicit,
                                           twtest::FtpsMode::kImplicit),
                         [](const ::testing::TestParamInfo<twtest::FtpsMode>& info) {
                             return std::string(twtest::FtpsModeName(info.param));
                         });

// SFTP and SCP: the password given on the command line, the unknown host
// key accepted by /AcceptHostKeys.
class SshRun : public ::testing::TestWithParam<const char*> {};

TEST_P(SshRun, UploadListRenameDelete)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the test account needs root");
    twtest::TempDir dir("prtgcl");
    std::string config = dir.path() + "/cfg";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    struct passwd* account = getpwnam(sshd.user().c_str());
    ASSERT_NE(account, nullptr);
    std::string base = std::string(account->pw_dir) + "/prtgcl-" + GetParam() + "-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    chown(base.c_str(), account->pw_uid, account->pw_gid);
    auto url = [&](const std::string& path) {
        return std::string(GetParam()) + "://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + path;
    };
    std::vector<std::string> login = {"/F", config, "/RetryCount", "0", "/AcceptHostKeys", "/Password",
                                      sshd.password()};
    auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), login.begin(), login.end());
        return RunTool(words);
    };

    std::string local = dir.Write("up.txt", "over ssh\n");
    twtest::ProcessResult up = run({local, url(base + "/up.txt")});
    EXPECT_EQ(up.exitCode, 0) << up.output << sshd.Log();
    EXPECT_EQ(twtest::ReadFileContents(base + "/up.txt"), "over ssh\n");
    EXPECT_EQ(up.output.find(sshd.password()), std::string::npos);

    twtest::ProcessResult list = run({"/List", url(base)});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("up.txt"), std::string::npos) << list.output;

    twtest::ProcessResult rename = run({"/Rename", url(base + "/up.txt"), "moved.txt"});
    EXPECT_EQ(rename.exitCode, 0) << rename.output;
    EXPECT_EQ(twtest::ReadFileContents(base + "/moved.txt"), "over ssh\n");

    twtest::ProcessResult del = run({"/Delete", url(base + "/moved.txt")});
    EXPECT_EQ(del.exitCode, 0) << del.output;
    struct stat info;
    EXPECT_NE(stat((base + "/moved.txt").c_str(), &info), 0);
    twtest::RunProcess({"rm", "-rf", base});
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, SshRun, ::testing::Values("sftp", "scp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
