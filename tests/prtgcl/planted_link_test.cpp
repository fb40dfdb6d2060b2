// Links another local user planted in a folder the downloader shares with
// them: a download never writes through a link at its destination name,
// whatever the overwrite action, and says which name it refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "remote_site.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using prtgcltest::ProtocolName;

const char kSecret[] = "root's own settings\n";
const std::string kLinkRefused = "The name is a symbolic link, which is not followed.";

struct Action {
    const char* name;
    std::vector<std::string> words;
};

const Action kActions[] = {
    {"default", {}},
    {"always", {"/Overwrite", "always"}},
    {"older", {"/Overwrite", "older"}},
    {"resume", {"/Overwrite", "resume"}},
};

class PlantedLink : public prtgcltest::SiteTest {};
class PlantedLog : public prtgcltest::SiteTest {};

// The team's folder is group-writable and not sticky, so the kernel follows
// a link the other account owns there; the link points at a 0600 file of
// the downloader's, older and shorter than the server's file, so "older"
// and "resume" would both write into it.
TEST_P(PlantedLink, ADownloadRefusesALinkAtItsNameAndLeavesItsTargetAlone)
{
    site.MakeFile("good.txt", "the server's bytes, longer than the secret\n");
    std::string shared = site.local().path() + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
    std::string secret = site.local().Write("secret.conf", kSecret, 0600);
    struct utimbuf old = {946684800, 946684800};
    ASSERT_EQ(utime(secret.c_str(), &old), 0);
    std::string link = shared + "/good.txt";
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    struct stat account;
    ASSERT_EQ(stat(site.base().c_str(), &account), 0);
    ASSERT_EQ(lchown(link.c_str(), account.st_uid, account.st_gid), 0);

    for (const Action& action : kActions) {
        SCOPED_TRACE(action.name);
        std::vector<std::string> words = action.words;
        words.push_back(site.Url(site.base() + "/good.txt"));
        words.push_back(shared + "/");
        twtest::ProcessResult run = Run(words);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.exitCode, -1) << "killed";
        EXPECT_NE(run.output.find("good.txt: Failed to open target file for writing.: " + kLinkRefused),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Transferred 1 files successfully"), std::string::npos) << run.output;
        EXPECT_EQ(twtest::ReadFileContents(secret), kSecret);
        struct stat info;
        ASSERT_EQ(stat(secret.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, old.modtime);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
}

// "/Log FILE" appends the run's lines, names the server chose among them:
// a link at FILE, or a file another user made there, is refused before
// anything is written, appending or overwriting.
TEST_P(PlantedLog, ALogFileThatIsALinkOrAnotherUsersIsRefused)
{
    site.MakeFile("good.txt", "fetched\n");
    std::string shared = site.local().path() + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
    std::string secret = site.local().Write("secret.conf", kSecret, 0600);
    std::string link = shared + "/run.log";
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    std::string others = shared + "/theirs.log";
    site.local().Write("shared/theirs.log", kSecret, 0666);
    site.Own(others);
    struct Case {
        const char* name;
        std::string option;
        std::string file;
        std::string reason;
    } cases[] = {
        {"link", "/Log", link, kLinkRefused},
        {"link_overwritten", "/Log:o", link, kLinkRefused},
        {"others", "/Log", others, "The file belongs to another user."},
        {"others_overwritten", "/Log:o", others, "The file belongs to another user."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::ProcessResult run = Run({c.option, c.file, site.Url(site.base() + "/good.txt"), shared + "/"});
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.exitCode, -1) << "killed";
        EXPECT_NE(run.output.find("Unable to open log file: " + c.file), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        EXPECT_EQ(twtest::ReadFileContents(secret), kSecret);
        EXPECT_EQ(twtest::ReadFileContents(others), kSecret);
    }
}

class PlantedUpload : public prtgcltest::SiteTest {};

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

// A folder upload sends what a file link in it points at, as scp does, but
// the run's lines name the link and its target; each copy is created with
// its source's permission bits, so a 0600 secret does not arrive 0644.
TEST_P(PlantedUpload, AFolderUploadNamesEachLinkAndKeepsTheSourcesPermissions)
{
    std::string up = site.local().path() + "/up";
    ASSERT_EQ(mkdir(up.c_str(), 0775), 0);
    site.local().Write("up/own.txt", "own\n", 0600);
    site.local().Write("up/shared.txt", "shared\n", 0640);
    ASSERT_EQ(chmod((up + "/shared.txt").c_str(), 0640), 0);
    std::string secret = site.local().Write("root-only.conf", kSecret, 0600);
    std::string link = up + "/leak.txt";
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    struct stat account;
    ASSERT_EQ(stat(site.base().c_str(), &account), 0);
    ASSERT_EQ(lchown(link.c_str(), account.st_uid, account.st_gid), 0);

    twtest::ProcessResult run = Run({up, site.Url(site.base() + "/")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("'" + link + "' is a symbolic link: sending its target '" + secret + "'."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(twtest::RunProcess({"grep", "-c", "is a symbolic link", "-"}, run.output).output, "1\n");
    std::string sent = site.base() + "/up";
    EXPECT_EQ(twtest::ReadFileContents(sent + "/leak.txt"), kSecret);
    EXPECT_EQ(ModeOf(sent + "/own.txt"), 0600u);
    EXPECT_EQ(ModeOf(sent + "/shared.txt"), 0640u);
    EXPECT_EQ(ModeOf(sent + "/leak.txt"), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, PlantedUpload, ::testing::Values(prtgcltest::kSftp, prtgcltest::kScp), ProtocolName);

INSTANTIATE_TEST_SUITE_P(Prtgcl, PlantedLink,
                         ::testing::Values(prtgcltest::kSftp, prtgcltest::kScp, prtgcltest::kFtp), ProtocolName);
INSTANTIATE_TEST_SUITE_P(Prtgcl, PlantedLog, ::testing::Values(prtgcltest::kSftp), ProtocolName);

}  // namespace
