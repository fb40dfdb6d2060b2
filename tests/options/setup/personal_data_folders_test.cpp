// The personal-data folder asked for at start-up, the question before a
// move, and the jobs that move the personal values out of the
// configuration folder and back.
#include "options/setup/personal_data_folders.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "config/ini_backend.h"
#include "config/profile_key.h"
#include "config/profile_store.h"
#include "folders_support.h"
#include "widgets/dialogs/progress_dialog.h"
#include "tests/foundation/qt_test_loop.h"
#include "options/setup/config_folders.h"

namespace {

using twtest::FoldersBed;

// Checks how the personal-data folder is settled at start-up and how personal values travel
// between the configuration and personal trees. Modal dialogs are answered by steps queued with
// Later before the call that shows them, because that call returns only when its dialog has
// closed. The job tests share a fixture that installs a store factory, with or without a separate
// personal folder, and then read the session files straight from disk. Stored settings are read
// back for both Portage and Halyard, since one answer has to hold for the two clients. A failed
// merge must leave the personal files where they are.
int Mode(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Answers the personal-data dialog: `steps` run in turn, one per showing.
void AnswerFolderDialog(std::function<void(PersonalDataFolderDialog*)> step)
{
    // The step is captured by value because this function has returned by the time it runs. The
    // ASSERT inside leaves only the lambda, so the test body carries on if no dialog was found.
    twtest::Later([step] {
        auto* dialog = twtest::FindShown<PersonalDataFolderDialog>();
        ASSERT_TRUE(dialog);
        step(dialog);
    }, 20);
}

TEST(PersonalDataFolderDialog, TitleExplanationAndExpandedProposal)
{
    FoldersBed bed(false);
    // Set before the dialog is built, because the constructor already expands the %NAME% part:
    // with /srv/personal in the variable, "%TWTEST_PERSONAL_ROOT%/mine" is shown as
    // /srv/personal/mine.
    setenv("TWTEST_PERSONAL_ROOT", "/srv/personal", 1);
    PersonalDataFolderDialog dialog(VString("%TWTEST_PERSONAL_ROOT%/mine"), QIcon(), nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Portage");
    auto* explanation = dialog.findChild<QLabel*>("plabelExplanationText");
    ASSERT_TRUE(explanation);
    EXPECT_EQ(explanation->text(),
              QString("Portage") + QChar(174) +
                  " needs to set a folder where personal configuration data can be stored.\n\n"
                  "Please specify a folder below.\n\n"
                  "Pressing Cancel will turn off the \"Store personal data separately\" option.");
    EXPECT_TRUE(explanation->wordWrap());
    auto* edit = dialog.findChild<QLineEdit*>("peditDirectory");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text().toStdString(), "/srv/personal/mine");
    // Typed text is expanded too, but only when read through GetDirectory, so a user may enter a
    // variable as well as a plain path.
    edit->setText("%TWTEST_PERSONAL_ROOT%/other");
    EXPECT_STREQ(dialog.GetDirectory().GetString(), "/srv/personal/other");
    for (const char* name : {"plabelIcon", "pbtnBrowse", "pbtnOkCancel"})
        EXPECT_TRUE(dialog.findChild<QWidget*>(name)) << name;
}

TEST(PersonalDataAtStart, SplitOffOrAFolderStoredAsksNothing)
{
    FoldersBed bed(true);
    // No answer is queued in this test, so both calls have to return without a dialog: the first
    // with an empty folder as the split is off, the second with the folder already stored.
    EXPECT_STREQ(SettlePersonalDataFolder(VString("/a/Config"), QIcon()).GetString(), "");
    WriteStorePersonalDataSeparately("Portage", true);
    WritePersonalDataPath("Portage", "/kept/personal");
    EXPECT_STREQ(SettlePersonalDataFolder(VString("/a/Config"), QIcon()).GetString(), "/kept/personal");
    EXPECT_FALSE(twtest::FindShown<PersonalDataFolderDialog>());
}

TEST(PersonalDataAtStart, RefusedFolderKeepsTheDialogAndANewOneIsStoredForBoth)
{
    FoldersBed bed(true);
    WriteStorePersonalDataSeparately("Portage", true);
    bed.dir().Write("plain-file", "x");
    std::string config = bed.dir().File("cfg");
    // Two levels that do not exist yet, so accepting the folder has to create the parent as well
    // as the folder itself.
    std::string chosen = bed.dir().File("new/personal");

    QString proposed;
    // In place before the dialog runs, because the refusal of the first folder raises a warning
    // that has to be answered before the second try can go on.
    twtest::MessageBoxWatch box(QMessageBox::Ok);
    bool focused = false;
    // Capturing by reference is fine here: the step runs inside SettlePersonalDataFolder, while
    // the locals of the test are still alive.
    AnswerFolderDialog([&](PersonalDataFolderDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("peditDirectory");
        proposed = edit->text();
        // A folder below a plain file can be neither made nor written.
        edit->setText(QString::fromStdString(bed.dir().File("plain-file/sub")));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        // Looks again 200 ms later, once the refusal has been dealt with. The dialog and edit
        // pointers are copied because they are locals of the outer step, which has ended by then;
        // focused, chosen and bed belong to the test body.
        twtest::Later([&, dialog, edit] {
            // Still open, the edit focused for another try.
            focused = dialog->isVisible() && dialog->focusWidget() == edit;
            edit->setText(QString::fromStdString(chosen));
            QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        }, 200);
    });
    VString folder = SettlePersonalDataFolder(VString(config.c_str()), QIcon());
    // The proposal is the configuration folder with ".personal" appended, so .../cfg gives
    // .../cfg.personal.
    EXPECT_EQ(proposed.toStdString(), config + ".personal");
    EXPECT_TRUE(box.seen().shown);
    EXPECT_EQ(box.seen().icon, QMessageBox::Warning);
    EXPECT_EQ(box.seen().text.toStdString(),
              "The folder is not valid:\n\n'" + bed.dir().File("plain-file/sub") + "'\n\nPlease choose another folder.\n");
    EXPECT_TRUE(focused);
    EXPECT_EQ(std::string(folder.GetString()), chosen);
    // Only Portage asked, yet the folder is stored under both names, so the partner finds the same
    // one without asking again.
    EXPECT_EQ(std::string(ReadPersonalDataPathValue("Portage").GetString()), chosen);
    EXPECT_EQ(std::string(ReadPersonalDataPathValue("Halyard").GetString()), chosen);
    // It holds passwords: both levels made are the user's alone.
    EXPECT_EQ(Mode(chosen), 0700);
    EXPECT_EQ(Mode(bed.dir().File("new")), 0700);
}

TEST(PersonalDataAtStart, CancelTurnsTheSplitOffForBoth)
{
    FoldersBed bed(true);
    // Both settings start as true, so the two false values read below can only come from the
    // cancelled dialog.
    WriteStorePersonalDataSeparately("Portage", true);
    WriteStorePersonalDataSeparately("Halyard", true);
    AnswerFolderDialog([](PersonalDataFolderDialog* dialog) { dialog->reject(); });
    EXPECT_STREQ(SettlePersonalDataFolder(VString("/a/Config"), QIcon()).GetString(), "");
    EXPECT_FALSE(ReadStorePersonalDataSeparately("Portage"));
    EXPECT_FALSE(ReadStorePersonalDataSeparately("Halyard"));
    // Cancelling must not leave the proposed folder behind as a stored value.
    EXPECT_FALSE(FoldersBed::Has("Portage", "Personal Data Path"));
}

TEST(PersonalDataQuestion, TextsOfBothCasesAndItsButtons)
{
    FoldersBed bed(false);
    struct Case {
        bool merge;
        const char* text;
    } cases[] = {
        {true, "You requested that the personal data be merged back into your configuration folder.  This process "
               "may take several minutes."},
        {false, "You requested that the personal data in your configuration folder be moved into a separate "
                "location.  This process may take several minutes."},
    };
    // The flag changes only the first text; the advice, the buttons and the default are the same
    // for a merge and a migration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge ? "merge" : "migrate");
        MergeMigratePersonalDataDialog dialog(c.merge);
        EXPECT_EQ(dialog.windowTitle(), "");
        EXPECT_EQ(dialog.findChild<QLabel*>("plblMergeMigrateText")->text().toStdString(), c.text);
        EXPECT_EQ(dialog.findChild<QLabel*>("plblText")->text().toStdString(),
                  "It is highly recommended that you allow this to be done now so that the session data is not in "
                  "a mixed state.  Do you want to continue or postpone?");
        auto* go = dialog.findChild<QPushButton*>("pbtnContinue");
        auto* later = dialog.findChild<QPushButton*>("pbtnPostpone");
        ASSERT_TRUE(go && later);
        EXPECT_EQ(go->text(), "&Continue");
        EXPECT_EQ(later->text(), "&Postpone");
        // Enter therefore starts the job, and postponing takes a deliberate choice.
        EXPECT_TRUE(go->isDefault());
        EXPECT_GE(dialog.findChild<QLabel*>("plblIcon")->minimumHeight(), 65);
    }
    // The first loop only builds the dialog; this one runs it and checks that the result is true
    // for Continue and false for Postpone.
    for (const char* press : {"pbtnContinue", "pbtnPostpone"}) {
        twtest::Later([press] {
            auto* dialog = twtest::FindShown<MergeMigratePersonalDataDialog>();
            ASSERT_TRUE(dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>(press), Qt::LeftButton);
        }, 20);
        EXPECT_EQ(RunMergeMigratePersonalDataDialog(false), std::string(press) == "pbtnContinue") << press;
    }
}

// A configuration folder of sessions whose personal values sit in the
// session files: one at the top, one in a folder, one in a folder below.
class PersonalDataJobs : public ::testing::Test {
protected:
    // The folders are listed parent first because mkdir makes one level at a time. Each session
    // holds one ordinary value, the host name, and two personal ones, so a test can tell which
    // lines moved.
    PersonalDataJobs() : bed_(true)
    {
        config_ = bed_.dir().File("cfg");
        personal_ = bed_.dir().File("cfg.personal");
        for (const char* folder : {"cfg", "cfg/Sessions", "cfg/Sessions/Work", "cfg/Sessions/Work/Deep"})
            mkdir(bed_.dir().File(folder).c_str(), 0700);
        for (const char* session : {"site", "Work/office", "Work/Deep/lab"})
            bed_.dir().Write(std::string("cfg/Sessions/") + session + ".ini",
                             std::string("S:\"Hostname\"=") + session +
                                 ".example\nS:\"Username\"=alice\nS:\"Password V2\"=02:ab\n");
        // Holds no personal value, so a migration has to leave it exactly as it is.
        bed_.dir().Write("cfg/Sessions/Work/__FolderData__.ini", "D:\"Expanded\"=00000001\n");
    }
    // Puts back the factory that was installed before the fixture's first one.
    // SetIniFileStoreFactory hands back the one it replaces, here the fixture's last, which is the
    // fixture's to delete.
    ~PersonalDataJobs() override { delete SetIniFileStoreFactory(saved_); }

    // The store of the run: the personal folder apart, or none.
    void UseStore(bool separate)
    {
        // An empty personal path stands for a store without the split, where everything is read
        // from and written to the configuration folder.
        VIniFileStoreFactory* old =
            SetIniFileStoreFactory(new VIniFileStoreFactory(config_.c_str(), separate ? personal_.c_str() : ""));
        // The first factory replaced is not the fixture's own, so it is kept for the destructor;
        // later ones were made here and are deleted. A separate flag records this because the
        // saved pointer may itself be null.
        if (!saved_set_) {
            saved_ = old;
            saved_set_ = true;
        } else {
            delete old;
        }
    }
    std::string Config(const char* session) { return twtest::ReadFileContents(SessionFile(config_, session)); }
    std::string Personal(const char* session) { return twtest::ReadFileContents(SessionFile(personal_, session)); }
    // For "Work/office" this gives <root>/Sessions/Work/office.ini. The same relative name serves
    // both trees, which mirror each other.
    static std::string SessionFile(const std::string& root, const char* session)
    {
        return root + "/Sessions/" + session + ".ini";
    }
    void Migrate()
    {
        // The split store has to be installed before the profile store is opened, as the job moves
        // values by way of the store in use. Store and key go out of scope on return, before a
        // test reads the files.
        UseStore(true);
        VProfileStore store(nullptr);
        VProfileKey sessions(*store.GetRootKey(), "Sessions", 0);
        MigratePersonalDataJob(sessions);
    }
    VReportMessageParams Merge()
    {
        // The merge runs with the split off, so what it writes lands in the configuration folder.
        // The personal tree is then outside the store and has to be named by its path.
        UseStore(false);
        VReportMessageParams error;
        VProfileStore store(nullptr);
        VProfileKey sessions(*store.GetRootKey(), "Sessions", 0);
        MergePersonalDataJob(sessions, VString((config_ + "/Sessions").c_str()),
                             VString((personal_ + "/Sessions").c_str()), error);
        // The code stays 0 when the trees matched; otherwise the object carries the message to
        // show.
        return error;
    }

    FoldersBed bed_;
    std::string config_;
    std::string personal_;
    VIniFileStoreFactory* saved_ = nullptr;
    bool saved_set_ = false;
};

const char* const kSessions[] = {"site", "Work/office", "Work/Deep/lab"};

TEST_F(PersonalDataJobs, MigrationMovesTheCredentialsAndTheMergeBringsThemBack)
{
    Migrate();
    for (const char* session : kSessions) {
        SCOPED_TRACE(session);
        // The files are compared whole: the configuration side keeps the host name line and
        // nothing else, and the personal side has exactly the two personal lines.
        EXPECT_EQ(Config(session), std::string("S:\"Hostname\"=") + session + ".example\n");
        EXPECT_EQ(Personal(session), "S:\"Username\"=alice\nS:\"Password V2\"=02:ab\n");
    }
    EXPECT_EQ(twtest::ReadFileContents(config_ + "/Sessions/Work/__FolderData__.ini"), "D:\"Expanded\"=00000001\n");

    EXPECT_EQ(Merge().GetCode(), 0u);
    for (const char* session : kSessions) {
        SCOPED_TRACE(session);
        std::string merged = Config(session);
        // Only the presence of each line is checked, as the merged file need not have its lines in
        // the original order.
        for (const char* line : {"S:\"Hostname\"=", "S:\"Username\"=alice\n", "S:\"Password V2\"=02:ab\n"})
            EXPECT_NE(merged.find(line), std::string::npos) << merged;
        // The personal file goes once its values are back, so that no second copy of the password
        // remains.
        EXPECT_FALSE(Exists(SessionFile(personal_, session)));
    }
}

TEST_F(PersonalDataJobs, TreesThatDoNotCorrespondAreLeftWithOneMessage)
{
    // A real migration builds the personal tree, so the folder added next is the only difference
    // between the two sides.
    Migrate();
    // An extra folder on the personal side only.
    mkdir((personal_ + "/Sessions/Work/Deep/Extra").c_str(), 0700);
    VReportMessageParams error = Merge();
    EXPECT_EQ(error.GetCode(), kMessagePersonalDataMismatch);
    EXPECT_EQ(std::string(error.GetTextNoNewline()),
              "The personal data folder could not be merged with the configuration folder\n"
              "because the configuration data does not match the personal data.\n"
              "Please contact technical support if you need further assistance.");
    // The levels above the mismatch cover it and stay apart too.
    for (const char* session : kSessions)
        EXPECT_EQ(Personal(session), "S:\"Username\"=alice\nS:\"Password V2\"=02:ab\n") << session;
}

TEST_F(PersonalDataJobs, AConfigurationFileThatCannotBeWrittenKeepsItsPersonalFile)
{
    Migrate();
    UseStore(false);
    {
        // Writes beyond a few bytes fail, for root too.
        struct rlimit old;
        // Only the soft limit is lowered, and a process may raise that again up to its hard limit
        // without special rights.
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        // The host name line of this session alone takes 26 bytes, so a rewritten file that still
        // holds it cannot fit into 24.
        small.rlim_cur = 24;
        // Going over the limit sends SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write just fails and the code under test sees the error.
        auto* previous = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        VProfileStore store(nullptr);
        VProfileKey sessions(*store.GetRootKey(), "Sessions", 0);
        VProfileKey site(sessions, "site", 0);
        // The path is given without ".ini", unlike the one SessionFile builds.
        site.MergePersonalData((personal_ + "/Sessions/site").c_str());
        // The limit is lifted before the signal handling returns to what it was; the other way
        // round, a large write in between could end the test program.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, previous);
    }
    // The personal file is now the only place that holds the password, so a failed write must not
    // remove it.
    EXPECT_EQ(Personal("site"), "S:\"Username\"=alice\nS:\"Password V2\"=02:ab\n");
    EXPECT_EQ(Config("site").find("alice"), std::string::npos);
}

TEST_F(PersonalDataJobs, PostponeKeepsTheRequestAndContinueRunsAndClearsItForBoth)
{
    UseStore(true);
    // Files the request for both clients, as the reads below show; either of them could then pick
    // it up at its start.
    SetDoPersonalDataMigration(true, true);
    auto answer = [](const char* press) {
        twtest::Later([press] {
            auto* dialog = twtest::FindShown<MergeMigratePersonalDataDialog>();
            ASSERT_TRUE(dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>(press), Qt::LeftButton);
        }, 20);
    };
    // Each answer serves one dialog, so a new one is queued before every call that asks.
    answer("pbtnPostpone");
    MigratePersonalData();
    EXPECT_TRUE(ReadDoPersonalDataMigration("Portage") && ReadDoPersonalDataMigration("Halyard"));
    // Postponing must not have moved anything: the user name is still in the configuration file.
    EXPECT_EQ(Config("site").find("alice") != std::string::npos, true);

    answer("pbtnContinue");
    // The same call asks again because the request was kept, and this time the job runs and clears
    // it.
    MigratePersonalData();
    EXPECT_FALSE(ReadDoPersonalDataMigration("Portage") || ReadDoPersonalDataMigration("Halyard"));
    EXPECT_EQ(Personal("site"), "S:\"Username\"=alice\nS:\"Password V2\"=02:ab\n");
    EXPECT_EQ(std::string(PersonalDataProgressText(false).GetTextNoNewline()),
              "Portage is migrating the personal configuration data to a separate location. This operation cannot "
              "be cancelled.");

    // And back, through the store the start-up makes once the split is off.
    UseStore(false);
    SetDoPersonalDataMerge(true, true);
    answer("pbtnContinue");
    // This call takes the root of the personal folder, whereas the job used by Merge is given the
    // two Sessions folders.
    MergePersonalData(VString(personal_.c_str()));
    EXPECT_FALSE(ReadDoPersonalDataMerge("Portage") || ReadDoPersonalDataMerge("Halyard"));
    EXPECT_NE(Config("site").find("alice"), std::string::npos);
    EXPECT_FALSE(Exists(SessionFile(personal_, "site")));
    EXPECT_EQ(std::string(PersonalDataProgressText(true).GetTextNoNewline()),
              "Portage is merging the personal configuration data. This operation cannot be cancelled.");
}

TEST_F(PersonalDataJobs, AMismatchIsShownOnceAfterTheWindowAndTheRequestCleared)
{
    Migrate();
    // The extra folder sits directly under Sessions here, so the mismatch is found at the top
    // level.
    mkdir((personal_ + "/Sessions/Extra").c_str(), 0700);
    UseStore(false);
    SetDoPersonalDataMerge(true, true);
    twtest::Later([] {
        auto* dialog = twtest::FindShown<MergeMigratePersonalDataDialog>();
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("pbtnContinue"), Qt::LeftButton);
    }, 20);
    // Two answers are held ready although one box is expected, so a message shown twice would be
    // counted by the size check below.
    twtest::MessageBoxWatch box(std::vector<QMessageBox::StandardButton>{QMessageBox::Ok, QMessageBox::Ok});
    MergePersonalData(VString(personal_.c_str()));
    // The message may appear after MergePersonalData has returned, so events are pumped until a
    // box has been seen.
    twtest::PumpUntil([&box] { return !box.all().empty(); });
    ASSERT_EQ(box.all().size(), 1u);
    EXPECT_EQ(box.seen().code, kMessagePersonalDataMismatch);
    // The request is cleared even though the merge failed, so the next start does not ask and fail
    // again. The personal files stay in place.
    EXPECT_FALSE(ReadDoPersonalDataMerge("Portage") || ReadDoPersonalDataMerge("Halyard"));
    EXPECT_TRUE(Exists(SessionFile(personal_, "site")));
}

}  // namespace
