// The console tool works on the configuration the graphical file client
// writes: on an account where nothing names a folder, both find the same
// one, and a folder the file client stored is the tool's too.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>

#include <cstdlib>
#include <string>

#include "config/ini_backend.h"
#include "config/model/config_folders.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/base/platform_utils.h"
#include "support/case_names.h"
#include "support/config_without_passphrase.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

struct SharedCase {
    std::string name;
    // The file client's stored "Config Path" is still there when the tool runs.
    bool pathStored;
};

class SharedConfiguration : public ::testing::TestWithParam<SharedCase> {};

// Saved the way the file client saves it, into the folder it resolves.
std::string SaveSessionAsTheFileClient(const std::string& home, const char* name)
{
    VString folder;
    EXPECT_TRUE(ResolveConfigFolderUnder(VString(home.c_str()), VString(), folder));
    std::string path = folder.GetString();
    EXPECT_EQ(path, home + "/.tarnwick/Portage/Config");
    EXPECT_EQ(mkdir((home + "/.tarnwick").c_str(), 0700), 0);
    EXPECT_EQ(mkdir((home + "/.tarnwick/Portage").c_str(), 0700), 0);
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
    twtest::SettleWithoutPassphrase(path);
    VIniFileStoreFactory* before = SetIniFileStoreFactory(new VIniFileStoreFactory(folder, VString()));
    {
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionName(name);
        session->SetSessionPath(name);
        session->SetTransferProtocolName("SFTP");
        EXPECT_TRUE(database.SaveSession(*session));
    }
    delete SetIniFileStoreFactory(before);
    SetUserConfigFolder(VString());
    return path;
}

TEST_P(SharedConfiguration, ASessionSavedByTheFileClientIsExportedByTheToolWithoutF)
{
    const SharedCase& c = GetParam();
    struct passwd* me = getpwuid(getuid());
    ASSERT_TRUE(me && me->pw_dir);
    const std::string accountHome = me->pw_dir;
    // The tool finds its home in the password database: a fresh one is
    // mounted over it for the run, so the account's own stays untouched.
    if (getuid() != 0 || !twtest::HaveProgram("unshare") ||
        twtest::RunProcess({"unshare", "-m", "true"}).exitCode != 0)
        GTEST_SKIP() << "a fresh home folder for the tool needs root and unshare -m";

    twtest::TempDir dir("prtgcl-shared");
    const std::string home = dir.File("home");
    const std::string xdg = home + "/.config";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(xdg.c_str(), 0700), 0);
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg));
    QCoreApplication::setApplicationName("Portage");
    QCoreApplication::setOrganizationName("Tarnwick");

    const std::string folder = SaveSessionAsTheFileClient(home, "shared-site");
    const std::string settings = xdg + "/Tarnwick/Portage.conf";
    ASSERT_NE(twtest::ReadFileContents(settings).find(folder), std::string::npos) << "stored at the first start";
    if (!c.pathStored)
        ASSERT_EQ(unlink(settings.c_str()), 0);

    // The account's home is the fresh one for the tool: the file client's
    // folder is what it finds by the default rule.
    const std::string exported = dir.File("settings.xml");
    twtest::ProcessResult run = twtest::RunProcess(
        {"unshare", "-m", "sh", "-c", "mount --bind \"$1\" \"$2\" && exec \"$3\" /Export \"$4\"", "sh", home,
         accountHome, TW_PRTGCL, exported},
        std::string(), {{"HOME", home}, {"XDG_CONFIG_HOME", xdg}});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(twtest::ReadFileContents(exported).find("shared-site"), std::string::npos)
        << twtest::ReadFileContents(exported);
    // Nothing was made beside the file client's folder.
    struct stat info;
    EXPECT_NE(stat((home + "/.tarnwick/Config").c_str(), &info), 0);
    // Without a stored path the tool stores the default, as written on its side.
    const std::string stored = twtest::ReadFileContents(settings);
    EXPECT_NE(stored.find(c.pathStored ? folder : accountHome + "/.tarnwick/Portage/Config"), std::string::npos)
        << stored;
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedConfiguration,
                         ::testing::Values(SharedCase{"stored_by_the_file_client", true},
                                           SharedCase{"fresh_account", false}),
                         twtest::NameOfCase());

}  // namespace
