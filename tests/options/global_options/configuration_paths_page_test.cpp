// The "Configuration Paths" page of the global options as the file client
// runs it: the proposal for the personal-data folder, the checks and
// messages of OK with what each writes to the per-user settings (the
// partner's file read back too), the flags taken back within one process,
// a refused merge back, the folder fixed by /F, and the start-up reading
// what the page wrote.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "foundation/base/platform_utils.h"
#include "widgets/dialogs/application_name.h"
#include "options/global_options/configuration_paths_page.h"
#include "options/global_options/global_options_support.h"
#include "options/screenshot_support.h"
#include "options/setup/config_folders.h"

namespace {

using namespace twtest;

// The steps through the dialog's page tree, from the top entry down to this page.
const std::vector<QString> kPagePath = {"General", "Configuration Paths"};

std::string Str(const VString& text) { return text.GetString(); }

// A fresh settings folder and a base folder for the configuration folders;
// the program runs as Portage.
class ConfigurationPathsPage : public ::testing::Test {
protected:
    ConfigurationPathsPage() : dir_("paths")
    {
        // Redirecting the settings has to come before the first read or write, or the tests would
        // work on the real settings of the user running them. QSettings built from an organisation
        // and an application name uses the native format and user scope, the pair redirected here.
        App();
        QCoreApplication::setApplicationName("Portage");
        // The messages quote the program's name, so the text checks below depend on it.
        EXPECT_STREQ(GetApplicationName(), "Portage");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir_.File("xdg")));
        // Lets the cases write a folder as %TW_PAGE_BASE%/cfg. The last argument overwrites the
        // value an earlier test has set for its own folder.
        setenv("TW_PAGE_BASE", dir_.path().c_str(), 1);
        // The remembered flags belong to the process, not to a page, so a test would otherwise
        // start with those of the test before it.
        RememberedPersonalDataFlags() = RememberedPersonalData();
        SetUserConfigFolder(VString(dir_.File("user").c_str()));
    }
    // The user folder is process-wide too and must not go on pointing into this test's temporary
    // folder.
    ~ConfigurationPathsPage() override { SetUserConfigFolder(VString()); }

    // Only names a path. Tests that need the folder to exist beforehand create it themselves.
    std::string Base(const std::string& name) const { return dir_.File(name); }

    static QVariant Value(const char* application, const char* key)
    {
        return QSettings("Tarnwick", application).value(key);
    }
    // Tells a key that was never written from one stored as false, which the Read functions used
    // below cannot show.
    static bool Has(const char* application, const char* key) { return QSettings("Tarnwick", application).contains(key); }

    // Runs the dialog on the page; `act` gets the page's controls, then OK
    // is pressed with every box recorded and answered; `stayed` tells
    // whether the page kept the dialog open.
    struct Run {
        // The boxes in the order they appeared, so a test can check both which messages came and
        // their sequence.
        std::vector<SeenBox> boxes;
        bool stayed = false;
        // The object name of the focused control, or empty when nothing has the focus.
        QString focus;
        // The box and the personal-data field after OK.
        bool storeChecked = false;
        // Read together with storeChecked inside the dialog callback, while the controls still
        // exist.
        bool personalEnabled = false;
    };
    Run RunPage(GlobalOptionsBed& bed, bool fixed, const std::function<void(QWidget&)>& act)
    {
        Run run;
        GlobalOptionsArgs args = ClientArgs(bed.Product());
        // Stands for a folder given with /F, in which case the page must leave the personal-data
        // settings alone.
        args.configurationFolderFixed = fixed;
        RunGlobalDialog(bed.Global(), args, [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kPagePath);
            // Runs before the watch is set up, so the recorded boxes are those raised by OK and
            // not any raised by the edits.
            act(dialog);
            {
                // Four answers are more than the two boxes of the longest case, so an additional
                // one is recorded as well and makes the comparison of codes fail.
                MessageBoxWatch watch(std::vector<QMessageBox::StandardButton>(4, QMessageBox::Ok));
                PressOk(dialog);
                Settle();
                // Copied out here because the watch ends with this block.
                run.boxes = watch.all();
            }
            // A refused OK leaves the dialog on screen and an accepted one closes it, so its
            // visibility is the answer.
            run.stayed = dialog.isVisible();
            run.storeChecked = Widget<QCheckBox>(dialog, "pchkStorePersonalData")->isChecked();
            run.personalEnabled = Widget<QLineEdit>(dialog, "peditPersonalDataFolder")->isEnabled();
            if (dialog.focusWidget())
                run.focus = dialog.focusWidget()->objectName();
        });
        return run;
    }

    TempDir dir_;
};

// The proposal is the folder's text with ".personal" put after it. A trailing slash therefore
// decides the place: "/srv/cfg/" gives a folder inside, "/srv/cfg" gives one next to it. A stored
// personal path takes precedence over both.
TEST_F(ConfigurationPathsPage, CheckingTheBoxProposesTheConfigFolderFollowedByPersonal)
{
    struct Case {
        const char* name;
        const char* config;
        const char* storedPersonal;   // null: none stored
        const char* proposal;
    } cases[] = {
        {"TrailingSlashGoesInside", "/srv/cfg/", nullptr, "/srv/cfg/.personal"},
        {"WithoutASlashASibling", "/srv/cfg", nullptr, "/srv/cfg.personal"},
        {"TheStoredPathWhenThereIsOne", "/srv/cfg", "/srv/mine", "/srv/mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed;
        // The settings folder is shared by the cases, so a path stored for one case would still be
        // there in the next.
        QSettings("Tarnwick", "Portage").clear();
        // Written before the dialog opens, since the page shows what is stored at that time.
        WriteConfigPath("Portage", c.config);
        if (c.storedPersonal)
            WritePersonalDataPath("Portage", c.storedPersonal);
        RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kPagePath);
            auto* box = Widget<QCheckBox>(dialog, "pchkStorePersonalData");
            auto* personal = Widget<QLineEdit>(dialog, "peditPersonalDataFolder");
            EXPECT_EQ(Widget<QLineEdit>(dialog, "peditConfigFolder")->text(), c.config);
            if (!c.storedPersonal) {
                EXPECT_FALSE(personal->isEnabled());
                Click(box);
                EXPECT_TRUE(personal->isEnabled());
                EXPECT_EQ(personal->text(), c.proposal);
            } else {
                // The stored path is shown; emptied, checking proposes it.
                EXPECT_EQ(personal->text(), c.storedPersonal);
                // The box starts unchecked, so the three clicks check, uncheck and check it. The
                // first makes the field editable so that it can be emptied; after the last, the
                // stored path must be back.
                Click(box);
                Type(personal, "");
                Click(box);
                Click(box);
                EXPECT_EQ(personal->text(), c.proposal);
            }
            // Unchecking puts the stored path back.
            Click(box);
            // With nothing stored, the field goes back to empty and the proposal is dropped.
            EXPECT_FALSE(personal->isEnabled());
            EXPECT_EQ(personal->text(), c.storedPersonal ? c.storedPersonal : "");
            PressCancel(dialog);
        });
    }
}

TEST_F(ConfigurationPathsPage, OkChecksTheFoldersShowsWhatChangedAndWritesTheSettings)
{
    const std::string cfg = Base("cfg");
    // A path below a regular file cannot be created by any user, root included. Permission bits
    // would not stop root, so the test does not rely on them.
    const std::string blocked = Base("plain-file") + "/sub";
    dir_.Write("plain-file", "not a folder");
    struct Case {
        const char* name;
        // Decides whether Halyard counts as installed, and with it whether its settings have to
        // follow.
        Install install;
        std::string config;     // typed into the field
        bool personal;          // the box checked
        std::string personalFolder;
        // The expected boxes in order. 0x61380022 announces that a new folder takes effect at the
        // next start, 0x61380024 refuses a personal folder equal to the configuration folder, and
        // 0xE133000C comes for a folder that cannot be written. 0x61380023 comes first in each
        // case that checks the box, ahead of any refusal.
        std::vector<uint32_t> codes;
        bool stays;
        // Empty means that the focus is not checked for this case.
        const char* focus;
        // Folders are compared after path codes are expanded but stored as typed.
        // "%TW_PAGE_BASE%/cfg" is the same folder as the old one, so no box appears, yet the
        // setting afterwards holds the text with the code in it.
        std::string storedConfig;   // "Config Path" after
    } cases[] = {
        {"UnchangedShowsNothing", kPortageAlone, cfg, false, "", {}, false, "", cfg},
        {"SameFolderThroughAPathCode", kPortageAlone, "%TW_PAGE_BASE%/cfg", false, "", {}, false, "",
         "%TW_PAGE_BASE%/cfg"},
        {"ChangedFolderIsAnnouncedOnce", kBothClients, Base("other"), false, "", {0x61380022u}, false, "",
         Base("other")},
        {"EmptyMeansTheDefaultFolder", kPortageAlone, "", false, "", {0x61380022u}, false, "", ""},
        {"UnwritableConfigFolderStays", kPortageAlone, blocked, false, "", {0xE133000Cu}, true, "peditConfigFolder",
         cfg},
        {"PersonalSameAsConfigInOtherCase", kBothClients, cfg, true, Base("CFG"), {0x61380023u, 0x61380024u}, true,
         "", cfg},
        {"PersonalSameThroughAPathCode", kPortageAlone, cfg, true, "%TW_PAGE_BASE%/cfg/", {0x61380023u, 0x61380024u},
         true, "", cfg},
        {"UnwritablePersonalFolderStays", kPortageAlone, cfg, true, blocked, {0x61380023u, 0xE133000Cu}, true,
         "peditPersonalDataFolder", cfg},
        {"PersonalFolderAccepted", kBothClients, cfg, true, Base("mine"), {0x61380023u}, false, "", cfg},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(c.install);
        // Both programs' settings are emptied, and the remembered flags below are reset, so that
        // each case starts from one stored value, the old configuration folder.
        for (const char* app : {"Portage", "Halyard"})
            QSettings("Tarnwick", app).clear();
        RememberedPersonalDataFlags() = RememberedPersonalData();
        WriteConfigPath("Portage", cfg.c_str());
        Run run = RunPage(bed, false, [&](QWidget& dialog) {
            // The field is typed into even when the text stays the same; typing alone must not
            // count as a change.
            Type(Widget<QLineEdit>(dialog, "peditConfigFolder"), c.config);
            if (c.personal) {
                Click(Widget<QCheckBox>(dialog, "pchkStorePersonalData"));
                // The field is disabled until the box is checked, so the click has to come first.
                Type(Widget<QLineEdit>(dialog, "peditPersonalDataFolder"), c.personalFolder);
            }
        });
        EXPECT_EQ(BoxCodes(run.boxes), c.codes);
        for (const SeenBox& box : run.boxes)
            EXPECT_EQ(box.icon, QMessageBox::Warning);
        // The emptiness test guards the index, since an unchanged page shows no box.
        if (!c.codes.empty() && c.codes[0] == 0x61380022u) {
            EXPECT_EQ(BoxText(run.boxes[0]),
                      "The change to the Configuration Folder will take effect the next time you start Portage.");
        }
        if (c.codes.size() == 2 && c.codes[1] == 0x61380024u) {
            EXPECT_EQ(BoxText(run.boxes[1]),
                      "The Personal Data Folder cannot be the same folder as the Configuration Folder.");
        }
        EXPECT_EQ(run.stayed, c.stays);
        if (*c.focus) {
            EXPECT_EQ(run.focus.toStdString(), c.focus);
        }
        EXPECT_EQ(Str(ReadConfigPath("Portage")), c.storedConfig);
        // The partner's file follows only when it is installed.
        EXPECT_EQ(Has("Halyard", "Config Path"), c.install == kBothClients);
        if (c.install == kBothClients) {
            EXPECT_EQ(Str(ReadConfigPath("Halyard")), c.storedConfig);
        }
        // The path and the flags are written at different stages. With an unwritable personal
        // folder, the path still reads back empty while the flags checked below are already on.
        const bool personalWritten = c.personal && !c.stays;
        EXPECT_EQ(Str(ReadPersonalDataPathValue("Portage")), personalWritten ? c.personalFolder : "");
        if (c.install == kBothClients) {
            EXPECT_EQ(Str(ReadPersonalDataPathValue("Halyard")), personalWritten ? c.personalFolder : "");
        }
        // Step one's writes stay when a later check refuses.
        EXPECT_EQ(ReadStorePersonalDataSeparately("Portage"), c.personal);
        // Checking the box asks for a migration into the new folder; a merge belongs to the
        // opposite direction and stays off.
        EXPECT_EQ(ReadDoPersonalDataMigration("Portage"), c.personal);
        EXPECT_FALSE(ReadDoPersonalDataMerge("Portage"));
        if (c.install == kPortageAlone) {
            EXPECT_FALSE(Has("Halyard", "Store Personal Data Separately"));
        }
    }
}

// The first OK turns store and migration on and merge off. The second, in the same process, puts
// back what was read before the first: store off, migration off, merge on. Merge is set beforehand
// because otherwise it would be false throughout and its return could not be seen.
TEST_F(ConfigurationPathsPage, TakingTheChangeBackInTheSameProcessRestoresTheFlagsAsFirstRead)
{
    GlobalOptionsBed bed;
    WriteConfigPath("Portage", Base("cfg").c_str());
    WriteDoPersonalDataMerge("Portage", true);
    Run on = RunPage(bed, false, [&](QWidget& dialog) {
        Click(Widget<QCheckBox>(dialog, "pchkStorePersonalData"));
        Type(Widget<QLineEdit>(dialog, "peditPersonalDataFolder"), Base("mine"));
    });
    EXPECT_EQ(BoxCodes(on.boxes), std::vector<uint32_t>{0x61380023u});
    EXPECT_TRUE(ReadStorePersonalDataSeparately("Portage"));
    EXPECT_TRUE(ReadDoPersonalDataMigration("Portage"));
    EXPECT_FALSE(ReadDoPersonalDataMerge("Portage"));
    // The remembered flags are deliberately not reset between the two runs, since they are what
    // the second OK restores from.
    Run off = RunPage(bed, false, [&](QWidget& dialog) {
        auto* box = Widget<QCheckBox>(dialog, "pchkStorePersonalData");
        EXPECT_TRUE(box->isChecked());
        Click(box);
    });
    EXPECT_TRUE(off.boxes.empty()) << BoxCodes(off.boxes).size();
    EXPECT_FALSE(off.stayed);
    EXPECT_FALSE(ReadStorePersonalDataSeparately("Portage"));
    EXPECT_FALSE(ReadDoPersonalDataMigration("Portage"));
    EXPECT_TRUE(ReadDoPersonalDataMerge("Portage"));
}

TEST_F(ConfigurationPathsPage, AMergeBackIntoAnUnwritableFolderIsRefusedBeforeAnythingIsWritten)
{
    GlobalOptionsBed bed;
    dir_.Write("plain-file", "not a folder");
    const std::string blocked = Base("plain-file") + "/sub";
    WriteConfigPath("Portage", blocked.c_str());
    WritePersonalDataPath("Portage", Base("mine").c_str());
    // Separate storage is already on, so unchecking the box asks for the personal data to be
    // merged back, and that needs a configuration folder that can be written.
    WriteStorePersonalDataSeparately("Portage", true);
    Run run = RunPage(bed, false, [&](QWidget& dialog) {
        auto* box = Widget<QCheckBox>(dialog, "pchkStorePersonalData");
        Click(box);
        EXPECT_FALSE(box->isChecked());
    });
    ASSERT_EQ(BoxCodes(run.boxes), std::vector<uint32_t>{0x61380124u});
    EXPECT_EQ(BoxText(run.boxes[0]), "Unable to merge the personal data folder back into the configuration folder. "
                                     "The most likely cause is that Portage cannot write to the configuration folder.");
    EXPECT_TRUE(run.stayed);
    EXPECT_EQ(run.focus, "pchkStorePersonalData");
    // The test had unchecked the box, so finding it checked, with the field enabled again, shows
    // that the page undid the request when it refused.
    EXPECT_TRUE(run.storeChecked);
    EXPECT_TRUE(run.personalEnabled);
    EXPECT_TRUE(ReadStorePersonalDataSeparately("Portage"));
    // The key must be absent, not just false: the refusal comes before the flags are written.
    EXPECT_FALSE(Has("Portage", "Do Personal Data Merge"));
}

// The box appears unchecked although the stored flag is true. OK must not read that as the user
// turning the option off, so the flag and the path stay as stored and neither a migration nor a
// merge is requested.
TEST_F(ConfigurationPathsPage, WithTheFolderFixedThePersonalSettingsStayAsStored)
{
    GlobalOptionsBed bed;
    WriteConfigPath("Portage", Base("cfg").c_str());
    WritePersonalDataPath("Portage", Base("mine").c_str());
    WriteStorePersonalDataSeparately("Portage", true);
    Run run = RunPage(bed, true, [&](QWidget& dialog) {
        auto* box = Widget<QCheckBox>(dialog, "pchkStorePersonalData");
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(Widget<QLineEdit>(dialog, "peditPersonalDataFolder")->text().isEmpty());
        EXPECT_FALSE(Widget<QLineEdit>(dialog, "peditPersonalDataFolder")->isEnabled());
        // Only the personal-data controls are locked; the configuration folder can still be
        // changed.
        EXPECT_TRUE(Widget<QLineEdit>(dialog, "peditConfigFolder")->isEnabled());
    });
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_FALSE(run.stayed);
    EXPECT_TRUE(ReadStorePersonalDataSeparately("Portage"));
    EXPECT_FALSE(Has("Portage", "Do Personal Data Migration"));
    EXPECT_FALSE(Has("Portage", "Do Personal Data Merge"));
    EXPECT_EQ(Str(ReadPersonalDataPathValue("Portage")), Base("mine"));
}

TEST_F(ConfigurationPathsPage, EachBrowseButtonOpensTheChooserAtItsFieldAndFillsIt)
{
    GlobalOptionsBed bed;
    // The folders must exist, because a chooser can only open at, and accept, a directory that is
    // really there.
    for (const char* folder : {"cfg", "mine", "chosen"})
        mkdir(Base(folder).c_str(), 0700);
    // Stored with a path code, so the chooser opens at the right place only if the page expands
    // the code first.
    WriteConfigPath("Portage", "%TW_PAGE_BASE%/cfg");
    WritePersonalDataPath("Portage", Base("mine").c_str());
    WriteStorePersonalDataSeparately("Portage", true);
    struct Case {
        const char* button;
        const char* field;
        std::string opensAt;
    } cases[] = {{"pbtnBrowseConfigFolder", "peditConfigFolder", Base("cfg")},
                 {"pbtnBrowsePersonalDataFolder", "peditPersonalDataFolder", Base("mine")}};
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kPagePath);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            QString openedAt;
            // Scheduled before the click, because mouseClick does not return until the chooser has
            // closed. That is also why the lambda can refer to local variables.
            Later([&] {
                auto* chooser = FindShown<QFileDialog>();
                ASSERT_TRUE(chooser);
                openedAt = chooser->directory().absolutePath();
                chooser->setDirectory(QString::fromStdString(Base("chosen")));
                // QFileDialog overrides accept() as protected, while in QDialog it is public. The
                // cast makes the call compile, and the virtual call still reaches the override.
                static_cast<QDialog*>(chooser)->accept();
            }, 50);
            QTest::mouseClick(Widget<QToolButton>(dialog, c.button), Qt::LeftButton);
            EXPECT_EQ(openedAt.toStdString(), c.opensAt);
            EXPECT_EQ(Widget<QLineEdit>(dialog, c.field)->text().toStdString(), Base("chosen"));
        }
        PressCancel(dialog);
    });
}

// The start-up rule opens the folder the page stored.
TEST_F(ConfigurationPathsPage, TheNextStartOpensTheNewFolder)
{
    GlobalOptionsBed bed;
    WriteConfigPath("Portage", Base("cfg").c_str());
    RunPage(bed, false, [&](QWidget& dialog) {
        // The code is stored as typed, so the start-up code has to expand it to arrive at the
        // folder expected below.
        Type(Widget<QLineEdit>(dialog, "peditConfigFolder"), "%TW_PAGE_BASE%/moved");
    });
    VString folder;
    // The home folder passed in is a different one, so a result of Base("moved") can only come
    // from the stored setting and not from a default below home.
    ASSERT_TRUE(ResolveConfigFolderUnder(VString(Base("home").c_str()), VString(), folder));
    EXPECT_EQ(Str(folder), Base("moved"));
}

// Run in a child process on the Xvfb display by the test below.
TEST_F(ConfigurationPathsPage, DISABLED_Shots)
{
    GlobalOptionsBed bed;
    WriteConfigPath("Portage", "~/.tarnwick/Portage/Config");
    WritePersonalDataPath("Portage", "~/.tarnwick/Portage/Config.personal");
    // With separate storage on, the picture shows the box checked and the personal folder field
    // enabled.
    WriteStorePersonalDataSeparately("Portage", true);
    ShootPage(bed, kPagePath, "global_options_configuration_paths");
}

TEST(ConfigurationPathsScreen, ScreenshotsUnderXvfb)
{
    // The filter names the fixture, ConfigurationPathsPage, and not the suite of this test. Run
    // through the fixture, the child process gets its own temporary settings as well.
    RunScreenshotsUnderXvfb("ConfigurationPathsPage.DISABLED_Shots", {"global_options_configuration_paths"});
}

}  // namespace
