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
#include <fstream>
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
void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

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

std::string AccountHome()
{
    struct passwd* me = getpwuid(getuid());
    return me && me->pw_dir ? me->pw_dir : "";
}

// The tool takes $HOME, else the password database's home: a fresh one is
// given and mounted over the latter for the run, so the account's own stays
// untouched either way.
bool CanMountAFreshHome()
{
    return getuid() == 0 && !AccountHome().empty() && twtest::HaveProgram("unshare") &&
           twtest::RunProcess({"unshare", "-m", "true"}).exitCode == 0;
}

// A fresh account: its home and the per-user settings in it, for this
// process (the file client's side) and the tool's runs.
class FreshAccount {
public:
    FreshAccount() : dir_("prtgcl-shared"), home_(dir_.File("home")), xdg_(home_ + "/.config")
    {
        mkdir(home_.c_str(), 0700);
        mkdir(xdg_.c_str(), 0700);
        setenv("XDG_CONFIG_HOME", xdg_.c_str(), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg_));
        QCoreApplication::setApplicationName("Portage");
        QCoreApplication::setOrganizationName("Tarnwick");
    }
    const std::string& home() const { return home_; }
    std::string Settings() const { return xdg_ + "/Tarnwick/Portage.conf"; }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // prtgcl /Export into `file`, with no /F.
    twtest::ProcessResult Export(const std::string& file) const
    {
        return twtest::RunProcess(
            {"unshare", "-m", "sh", "-c", "mount --bind \"$1\" \"$2\" && exec \"$3\" /Export \"$4\"", "sh", home_,
             AccountHome(), TW_PRTGCL, file},
            std::string(), {{"HOME", home_}, {"XDG_CONFIG_HOME", xdg_}});
    }

private:
    twtest::TempDir dir_;
    std::string home_;
    std::string xdg_;
};

TEST_P(SharedConfiguration, ASessionSavedByTheFileClientIsExportedByTheToolWithoutF)
{
    const SharedCase& c = GetParam();
    if (!CanMountAFreshHome())
        GTEST_SKIP() << "a fresh home folder for the tool needs root and unshare -m";
    FreshAccount account;
    const std::string home = account.home();

    const std::string folder = SaveSessionAsTheFileClient(home, "shared-site");
    const std::string settings = account.Settings();
    ASSERT_NE(twtest::ReadFileContents(settings).find(folder), std::string::npos) << "stored at the first start";
    if (!c.pathStored) {
        ASSERT_EQ(unlink(settings.c_str()), 0);
    }

    // The account's home is the fresh one for the tool: the file client's
    // folder is what it finds by the default rule.
    const std::string exported = account.File("settings.xml");
    twtest::ProcessResult run = account.Export(exported);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(twtest::ReadFileContents(exported).find("shared-site"), std::string::npos)
        << twtest::ReadFileContents(exported);
    // Nothing was made beside the file client's folder.
    struct stat info;
    EXPECT_NE(stat((home + "/.tarnwick/Config").c_str(), &info), 0);
    // Without a stored path the tool stores the default under the home it
    // was given, as written on its side.
    const std::string stored = twtest::ReadFileContents(settings);
    EXPECT_NE(stored.find(c.pathStored ? folder : home + "/.tarnwick/Portage/Config"), std::string::npos)
        << stored;
}

// The personal values the file client keeps apart (user names, passwords)
// are the tool's too: it takes the stored folder without asking.
TEST(SharedPersonalData, TheToolReadsThePersonalValuesWhereTheFileClientKeepsThem)
{
    if (!CanMountAFreshHome())
        GTEST_SKIP() << "a fresh home folder for the tool needs root and unshare -m";
    FreshAccount account;
    const std::string folder = SaveSessionAsTheFileClient(account.home(), "kept-apart");
    const std::string personal = account.File("personal");
    ASSERT_EQ(mkdir(personal.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((personal + "/Sessions").c_str(), 0700), 0);
    std::ofstream(personal + "/Sessions/kept-apart.ini") << "S:\"Username\"=kept-user\n";
    SetStorePersonalDataSeparately(true, false);
    SetPersonalDataPath(personal.c_str(), false);
    ASSERT_EQ(twtest::ReadFileContents(folder + "/Sessions/kept-apart.ini").find("kept-user"), std::string::npos);

    const std::string exported = account.File("settings.xml");
    twtest::ProcessResult run = account.Export(exported);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(twtest::ReadFileContents(exported).find("kept-user"), std::string::npos)
        << twtest::ReadFileContents(exported);
    // Nothing moved: the values stay in their folder.
    EXPECT_EQ(twtest::ReadFileContents(personal + "/Sessions/kept-apart.ini"), "S:\"Username\"=kept-user\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedConfiguration,
                         ::testing::Values(SharedCase{"stored_by_the_file_client", true},
                                           SharedCase{"fresh_account", false}),
                         twtest::NameOfCase());

}  // namespace
