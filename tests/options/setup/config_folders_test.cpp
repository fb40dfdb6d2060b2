// The per-user settings that name the configuration and personal-data
// folders, kept in step with the partner client, and the start-up rule
// that finds the configuration folder.
#include "options/setup/config_folders.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>

#include <cstdlib>
#include <string>

#include "folders_support.h"
#include "foundation/base/platform_utils.h"

namespace {

using twtest::FoldersBed;

// Gives EXPECT_EQ a std::string, so that characters are compared and a failure prints both texts.
std::string Str(const VString& text) { return text.GetString(); }

// Writes each setting under one application name and reads it back three ways: through the
// matching reader, through QSettings, and in the raw file.
TEST(ConfigFolderSettings, FiveKeysUnderTheProgramsOwnName)
{
    FoldersBed bed(false);
    WriteConfigPath("Portage", "/cfg");
    WritePersonalDataPath("Portage", "/personal");
    WriteStorePersonalDataSeparately("Portage", true);
    WriteDoPersonalDataMigration("Portage", true);
    // One flag is false while the other two are true, so readers mixing up this key with a
    // neighbour's would be noticed.
    WriteDoPersonalDataMerge("Portage", false);
    EXPECT_EQ(Str(ReadConfigPath("Portage")), "/cfg");
    EXPECT_EQ(Str(ReadPersonalDataPathValue("Portage")), "/personal");
    EXPECT_TRUE(ReadStorePersonalDataSeparately("Portage"));
    EXPECT_TRUE(ReadDoPersonalDataMigration("Portage"));
    EXPECT_FALSE(ReadDoPersonalDataMerge("Portage"));
    // The toolkit's own file of that name holds them; the other name none.
    EXPECT_EQ(FoldersBed::Value("Portage", "Config Path").toString().toStdString(), "/cfg");
    EXPECT_EQ(FoldersBed::Value("Portage", "Store Personal Data Separately").toBool(), true);
    // This has to come before the write under the null name below. QSettings falls back from an
    // application to the entries of its organisation, so afterwards the key would be found for
    // Halyard too.
    EXPECT_FALSE(FoldersBed::Has("Halyard", "Config Path"));
    // QSettings escapes the blank in the key as %20 in its ini-style file, hence the spelling
    // searched for.
    EXPECT_NE(twtest::ReadFileContents(bed.SettingsFile("Portage")).find("Config%20Path=/cfg"), std::string::npos);

    // A null name is the organisation's own entries; a null path the empty text.
    WriteConfigPath(nullptr, nullptr);
    // Has and the value are checked separately, because reading alone would give the empty text
    // for a missing entry as well.
    EXPECT_TRUE(FoldersBed::Has("", "Config Path"));
    EXPECT_EQ(Str(ReadConfigPath(nullptr)), "");
    // The application's own entry comes before the organisation's, so the empty path just written
    // does not hide it.
    EXPECT_EQ(Str(ReadConfigPath("Portage")), "/cfg");
}

// Presence of the entry decides, not its content: with none, "/a/Config" gives
// "/a/Config.personal", and any stored text is returned as it is.
TEST(ConfigFolderSettings, PersonalDataPathDefaultsBesideTheConfigurationFolder)
{
    FoldersBed bed(false);
    bool usedDefault = false;
    EXPECT_EQ(Str(ReadPersonalDataPath("Portage", VString("/a/Config"), usedDefault)), "/a/Config.personal");
    EXPECT_TRUE(usedDefault);
    // An empty stored value is still a stored value.
    WritePersonalDataPath("Portage", "");
    EXPECT_EQ(Str(ReadPersonalDataPath("Portage", VString("/a/Config"), usedDefault)), "");
    // The flag is still true from the first call, so this also proves that the function clears it
    // rather than only ever setting it.
    EXPECT_FALSE(usedDefault);
    WritePersonalDataPath("Portage", "/b/Mine");
    EXPECT_EQ(Str(ReadPersonalDataPath("Portage", VString("/a/Config"), usedDefault)), "/b/Mine");
    EXPECT_FALSE(usedDefault);
}

TEST(ConfigFolderSettings, PartnerWrittenByTheRulesOfEachSetter)
{
    {
        // Each bed lives in its own block. The destructor resets the product id and the installed
        // flag, so it has to run before the next bed sets them.
        FoldersBed bed(true);
        // Not forced: the partner's path only while it has none.
        SetConfigPath("/first", false);
        // Halyard had no path, so even the unforced call fills it in. The next unforced call finds
        // "/first" there and changes Portage alone; only the forced one replaces it.
        EXPECT_EQ(Str(ReadConfigPath("Halyard")), "/first");
        SetConfigPath("/second", false);
        EXPECT_EQ(Str(ReadConfigPath("Portage")), "/second");
        EXPECT_EQ(Str(ReadConfigPath("Halyard")), "/first");
        SetConfigPath("/third", true);
        EXPECT_EQ(Str(ReadConfigPath("Halyard")), "/third");

        // These four setters differ from SetConfigPath: unforced, they leave the partner alone
        // even where it has no entry yet.
        SetPersonalDataPath("/own", false);
        SetStorePersonalDataSeparately(true, false);
        SetDoPersonalDataMigration(true, false);
        SetDoPersonalDataMerge(true, false);
        EXPECT_EQ(Str(ReadPersonalDataPathValue("Portage")), "/own");
        EXPECT_TRUE(ReadStorePersonalDataSeparately("Portage") && ReadDoPersonalDataMigration("Portage") &&
                    ReadDoPersonalDataMerge("Portage"));
        for (const char* key : {"Personal Data Path", "Store Personal Data Separately", "Do Personal Data Migration",
                                "Do Personal Data Merge"})
            EXPECT_FALSE(FoldersBed::Has("Halyard", key)) << key;

        // The same setters, now forced, write both programs. The path differs from the earlier
        // "/own", so the partner's value can only come from this call.
        SetPersonalDataPath("/both", true);
        SetStorePersonalDataSeparately(true, true);
        SetDoPersonalDataMigration(true, true);
        SetDoPersonalDataMerge(true, true);
        EXPECT_EQ(Str(ReadPersonalDataPathValue("Halyard")), "/both");
        EXPECT_TRUE(ReadStorePersonalDataSeparately("Halyard") && ReadDoPersonalDataMigration("Halyard") &&
                    ReadDoPersonalDataMerge("Halyard"));
    }
    {
        // Without a partner nothing is written for it, forced or not.
        FoldersBed bed(false);
        // The forced flag does not override the installed check: with Halyard absent, only
        // Portage's entry appears.
        SetConfigPath("/alone", true);
        SetStorePersonalDataSeparately(true, true);
        EXPECT_EQ(Str(ReadConfigPath("Portage")), "/alone");
        EXPECT_FALSE(FoldersBed::Has("Halyard", "Config Path"));
        EXPECT_FALSE(FoldersBed::Has("Halyard", "Store Personal Data Separately"));
    }
}

TEST(ConfigFolderResolution, CasesOfTheStartUp)
{
    // One start-up situation and its outcome. The fields up to home describe the state before the
    // call, those from result on what must hold after it.
    struct Case {
        const char* name;
        bool halyard;
        const char* given;              // the command line's folder
        const char* portagePath;        // stored before, null: none
        // As portagePath, but for Halyard; when set, its settings file must come out unchanged.
        const char* halyardPath;
        bool portageUserFolder;         // home/.tarnwick/Portage exists
        bool halyardUserFolder;
        // When false, the resolver is given an empty text in place of the home folder.
        bool home;
        bool result;
        const char* folder;             // expected, "~" standing for the home folder
        const char* storedPortage;      // after, null: none
        const char* storedHalyard;
        const char* userFolder;         // the override after, null: unchanged
    };
    // Used by the row with the variable in its stored path: "%TWTEST_CONFIG_ROOT%/mine" resolves
    // to "/srv/configs/mine", while the stored entry keeps the percent form.
    setenv("TWTEST_CONFIG_ROOT", "/srv/configs", 1);
    // The rows show an order of precedence. A command-line folder is taken as given and nothing is
    // stored. Otherwise Portage's stored path counts, and if it has none, Halyard's is used and
    // copied to Portage. With no path at all, the Config folder below Portage's user folder is
    // chosen, unless only Halyard's user folder exists, as in HalyardsUserFolderWhenOwnIsMissing.
    // Without a home folder the call fails and leaves everything as it was.
    const Case cases[] = {
        {"CommandLineFolderUnchanged", true, "/given/F", nullptr, nullptr, false, false, true, true, "/given/F",
         nullptr, nullptr, nullptr},
        {"NoPathAnywhere", true, "", nullptr, nullptr, false, false, true, true, "~/.tarnwick/Portage/Config",
         "~/.tarnwick/Portage/Config", "~/.tarnwick/Portage/Config", "~/.tarnwick/Portage"},
        {"NoPathAloneWritesOnlyItsOwn", false, "", nullptr, nullptr, true, false, true, true,
         "~/.tarnwick/Portage/Config", "~/.tarnwick/Portage/Config", nullptr, "~/.tarnwick/Portage"},
        {"HalyardConfiguredPortageFirstStart", true, "", nullptr, "/shared/cfg", true, true, true, true,
         "/shared/cfg", "/shared/cfg", "/shared/cfg", "~/.tarnwick/Portage"},
        {"HalyardsUserFolderWhenOwnIsMissing", true, "", nullptr, nullptr, false, true, true, true,
         "~/.tarnwick/Halyard/Config", "~/.tarnwick/Halyard/Config", "~/.tarnwick/Halyard/Config",
         "~/.tarnwick/Halyard"},
        {"PathVariableExpandedStoredAsWritten", false, "", "%TWTEST_CONFIG_ROOT%/mine", nullptr, true, false, true,
         true, "/srv/configs/mine", "%TWTEST_CONFIG_ROOT%/mine", nullptr, "~/.tarnwick/Portage"},
        {"NoHomeFolder", true, "", nullptr, nullptr, false, false, false, false, "", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bed for each row brings new settings and home folders, so no row sees the entries
        // of the one before.
        FoldersBed bed(c.halyard);
        // Replaces a leading "~" by this bed's home folder and returns other texts unchanged. Null
        // becomes the empty text, for which s[0] is the terminating zero and no match.
        auto home = [&](const char* text) {
            std::string s = text ? text : "";
            return s[0] == '~' ? bed.Home() + s.substr(1) : s;
        };
        // A null path is not written at all, since a stored empty path would count as an entry in
        // the checks below.
        if (c.portagePath)
            WriteConfigPath("Portage", c.portagePath);
        if (c.halyardPath)
            WriteConfigPath("Halyard", c.halyardPath);
        std::string halyardBefore = twtest::ReadFileContents(bed.SettingsFile("Halyard"));
        // mkdir creates a single level, so the common parent has to be there before either
        // program's folder.
        mkdir((bed.Home() + "/.tarnwick").c_str(), 0700);
        if (c.portageUserFolder)
            mkdir((bed.Home() + "/.tarnwick/Portage").c_str(), 0700);
        if (c.halyardUserFolder)
            mkdir((bed.Home() + "/.tarnwick/Halyard").c_str(), 0700);
        // A marker that no row expects as a folder. Rows with a null userFolder must find it still
        // in place, which shows that the resolver did not touch the override.
        SetUserConfigFolder(VString("/unchanged"));

        VString folder;
        EXPECT_EQ(ResolveConfigFolderUnder(VString(c.home ? bed.Home().c_str() : ""), VString(c.given), folder),
                  c.result);
        EXPECT_EQ(Str(folder), home(c.folder));
        // Existence is compared first, so an entry that should not have been written fails here
        // even if its text is empty.
        EXPECT_EQ(FoldersBed::Has("Portage", "Config Path"), c.storedPortage != nullptr);
        if (c.storedPortage) {
            EXPECT_EQ(Str(ReadConfigPath("Portage")), home(c.storedPortage));
        }
        EXPECT_EQ(FoldersBed::Has("Halyard", "Config Path"), c.storedHalyard != nullptr);
        // Two situations are told apart: a Halyard entry that was there beforehand, where the
        // whole file is compared, and one the resolver added, where only the value matters.
        if (c.storedHalyard && c.halyardPath) {
            // An entry it had stays byte for byte.
            EXPECT_EQ(twtest::ReadFileContents(bed.SettingsFile("Halyard")), halyardBefore);
        } else if (c.storedHalyard) {
            EXPECT_EQ(Str(ReadConfigPath("Halyard")), home(c.storedHalyard));
        }
        VString user;
        GetUserConfigFolder(user);
        EXPECT_EQ(Str(user), c.userFolder ? home(c.userFolder) : "/unchanged");
    }
}

// The match is exact and minds the letter case: "Portage" gives 174 but "portage" 32. Unlisted,
// empty and null names get 32 too.
TEST(ConfigFolderResolution, TrademarkSuffixOfTheProductNames)
{
    struct Case {
        const char* name;
        int suffix;
    };
    for (const Case& c : {Case{"Halyard", 174}, Case{"Portage", 174}, Case{"Ropewalk", 174}, Case{"Keepstone", 174},
                          Case{"BLRD", 32}, Case{"portage", 32}, Case{"", 32}})
        EXPECT_EQ(TrademarkSuffix(c.name), c.suffix) << c.name;
    EXPECT_EQ(TrademarkSuffix(nullptr), 32);
}

TEST(ConfigFolderBrowse, OpensAtTheNearestFolderAndRefusesTheSameOne)
{
    FoldersBed bed(false);
    std::string existing = bed.dir().File("Configs");
    mkdir(existing.c_str(), 0700);
    std::string other = bed.dir().File("Other");
    mkdir(other.c_str(), 0700);

    // Filled while the chooser is open and read after it has closed, because the dialog no longer
    // exists by then.
    struct Seen {
        QString title;
        QString directory;
    } seen;
    // Schedules the answer to a chooser that is not open yet, so it must be called before
    // BrowseForConfigFolder, which blocks until the dialog ends. The choice is captured by value
    // because the inner function runs after this one has returned.
    auto choose = [&seen](const std::string& choice) {
        twtest::Later([&seen, choice] {
            auto* dialog = twtest::FindShown<QFileDialog>();
            ASSERT_TRUE(dialog);
            seen.title = dialog->windowTitle();
            // Read before setDirectory below, which would replace the starting folder with the
            // choice.
            seen.directory = dialog->directory().absolutePath();
            dialog->setDirectory(QString::fromStdString(choice));
            // accept is protected in QFileDialog but public in QDialog. The cast only opens
            // access; the call is virtual and still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        }, 50);
    };

    // Missing levels below an existing folder: the chooser opens there.
    VString path((existing + "/not/yet").c_str());
    choose(other);
    EXPECT_TRUE(BrowseForConfigFolder(nullptr, path));
    EXPECT_EQ(seen.title.toStdString(), "Select a folder to be used as the configuration folder:");
    // Neither "not" nor "yet" exists, so the search climbs two levels to reach Configs.
    EXPECT_EQ(seen.directory.toStdString(), existing);
    EXPECT_EQ(Str(path), other);

    // The same folder in another letter case is no change.
    VString upper = path;
    // The path now differs from the folder chosen next in letter case only, which must count as
    // the same folder.
    upper.MakeUpper();
    choose(other);
    EXPECT_FALSE(BrowseForConfigFolder(nullptr, upper));
    VString expected(other.c_str());
    expected.MakeUpper();
    // Comparing with the upper-case form shows that a refused choice does not overwrite the
    // caller's text, not even with the other spelling.
    EXPECT_EQ(Str(upper), Str(expected));

    // A path that does not expand opens nothing.
    VString bad("%Q/x");
    // No answer is scheduled here, as no chooser may appear. The return value, the absence of a
    // dialog and the untouched path are checked in turn.
    EXPECT_FALSE(BrowseForConfigFolder(nullptr, bad));
    EXPECT_FALSE(twtest::FindShown<QFileDialog>());
    EXPECT_EQ(Str(bad), "%Q/x");
}

}  // namespace
