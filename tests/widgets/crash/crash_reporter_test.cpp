/*
 * Drives the crash reporter from its look for new core files at program start to the dialog that
 * packs them with tar and offers a mail. The fixture gives each test empty Cores and Desktop
 * folders under a private home. It also swaps the hooks that start a process or open a mail link
 * for recorders, so tests read what would have happened from started and mails. Core files are
 * made by Touch with a chosen age, because whether a crash counts as new depends on its time
 * against the stored LastCrashCheck.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QUrlQuery>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/base/platform_utils.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/crash/crash_reporter.h"
#include "widgets/dialogs/application_name.h"
#include "options/screenshot_support.h"
#include "widget_test_support.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

// A home of our own before the toolkit reads any settings or paths.
const std::string kHome = [] {
    // Runs during static initialisation, before main. With the XDG variables set, Qt would take
    // its settings and data paths from them and not from this home.
    std::string home = twtest::ProgramTempDir("crash_home").path();
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    return home;
}();

// Hands back standard output alone, so a command that fails looks like one that printed little.
// Callers put paths in single quotes, which works as long as a path contains none.
std::string Shell(const std::string& command)
{
    twtest::ProcessResult result = twtest::RunProcess({"/bin/sh", "-c", command}, "", {});
    return result.output;
}

void Touch(const std::string& path, time_t mtime)
{
    // The stream is a temporary and closes at the end of this statement. Were it still open, its
    // late write would set the modification time to now, after utimes had set the wanted one.
    std::ofstream(path) << "core bytes " << path;
    struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
    utimes(path.c_str(), times);
}

bool Exists(const std::string& path)
{
    struct stat info;
    // lstat looks at the name itself, so a link counts as present even when its target is gone.
    return lstat(path.c_str(), &info) == 0;
}

class CrashReporter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test program's start gives it a home of its own after the
        // static one above was made: this one is the reporter's.
        setenv("HOME", kHome.c_str(), 1);
        twtest::App();
        SetApplicationNames("WidgetTest");
        cores = kHome + "/.tarnwick/WidgetTest/Cores";
        desktop = kHome + "/Desktop";
        // Clearing the desktop makes archive numbering begin at 0 again, which the tests rely on
        // when they name WidgetTest_Crash_report0.tar.bz2.
        Shell("rm -rf '" + kHome + "/.tarnwick' '" + desktop + "' && mkdir -p '" + cores + "' '" + desktop + "'");
        SetApplicationDataFolder(VString((kHome + "/.tarnwick/WidgetTest").c_str()));
        // Puts each test in the state of a program that has never looked for crashes, whatever an
        // earlier test stored.
        QSettings().remove("LastCrashCheck");
        QSettings().sync();
        // A full copy, taken before the hooks are replaced. TearDown puts it back, which also
        // undoes the tarProgram some tests set, and the replacements must not outlive the test
        // because they hold its this pointer.
        hooks = GetCrashReporterHooks();
        GetCrashReporterHooks().ownProgram = [] { return QString("/opt/self/program"); };
        // The program and its arguments go into one flat list, program first, so a test can
        // compare the whole launch at once. True tells the reporter that the process started.
        GetCrashReporterHooks().startDetached = [this](const QString& program, const QStringList& arguments) {
            started.push_back(program.toStdString());
            for (const QString& a : arguments)
                started.push_back(a.toStdString());
            return true;
        };
        GetCrashReporterHooks().openMail = [this](const QUrl& link) {
            mails.push_back(link);
            return true;
        };
    }
    void TearDown() override { GetCrashReporterHooks() = hooks; }

    // Shows the dialog, presses "Report" and waits for it to close.
    int Report(VCrashReporterDialog& dialog, std::function<void()> whilePacking = nullptr)
    {
        dialog.show();
        auto* box = dialog.findChild<QDialogButtonBox*>("pbtnBox");
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Report")
                button->click();
        // The click returns while the archiver is still at work, so this is the moment to act on a
        // packing in progress. The loop below then runs events for up to 400 waits of 10 ms, about
        // four seconds, until the dialog closes.
        if (whilePacking)
            whilePacking();
        for (int i = 0; i < 400 && dialog.isVisible(); ++i)
            QTest::qWait(10);
        return dialog.result();
    }
    // tar prints one name per line, so tests look for a name together with its newline.
    static std::string Listing(const std::string& archive) { return Shell("tar -tjf '" + archive + "'"); }

    std::string cores, desktop;
    CrashReporterHooks hooks;
    std::vector<std::string> started;
    std::vector<QUrl> mails;
};

struct LookCase {
    std::string name;
    // Both offsets count from the same now, and a negative one lies in the past.
    int lastCheckFromNow;   // seconds; 0: never looked
    int crashFromNow;
    bool starts;
};

void PrintTo(const LookCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashLook : public CrashReporter, public ::testing::WithParamInterface<LookCase> {};

TEST_P(CrashLook, StartsTheDialogProcessOnlyForNewCrashes)
{
    const LookCase& c = GetParam();
    time_t now = time(nullptr);
    Touch(cores + "/core.1", now + c.crashFromNow);
    // For 0 the setting stays absent, as SetUp left it; storing now + 0 would instead mean a look
    // at this very moment.
    if (c.lastCheckFromNow)
        QSettings().setValue("LastCrashCheck", QDateTime::fromSecsSinceEpoch(now + c.lastCheckFromNow));
    char name[] = "program";
    char* argv[] = {name, nullptr};
    // True lets the program go on with its own start whether or not a dialog process was launched,
    // so the outcome has to be read from started.
    EXPECT_TRUE(StartCrashReporter(1, argv));
    if (c.starts)
        EXPECT_EQ(started, (std::vector<std::string>{"/opt/self/program", "--run-crash-report-dialog"}));
    else
        EXPECT_TRUE(started.empty());
}

// A crash 100 s ago is newer than a look 1000 s ago and starts the dialog; one 1000 s ago is older
// than a look 10 s ago and does not. A stored look that lies ahead of now, by 600 s or by three
// days, counts as no look at all. Otherwise a clock once set wrong would hide crashes until that
// time came.
INSTANTIATE_TEST_SUITE_P(CrashReporter, CrashLook,
                         ::testing::Values(LookCase{"NeverLooked", 0, -100, true},
                                           LookCase{"CrashAfterTheLastLook", -1000, -100, true},
                                           LookCase{"CrashBeforeTheLastLook", -10, -1000, false},
                                           LookCase{"LookInTheFutureCountsAsZero", 3 * 86400, -1000, true},
                                           LookCase{"LookSlightlyAheadCountsAsZero", 600, -1000, true}),
                         twtest::NameOfCase());

TEST_F(CrashReporter, OnlyTheExactSingleArgumentRunsTheDialog)
{
    Touch(cores + "/core.1", time(nullptr) - 100);
    char name[] = "program", run[] = "--run-crash-report-dialog", more[] = "x", prefix[] = "--run-crash-report";
    // An extra argument, or a mere beginning of the option, makes it an ordinary start, which
    // answers true.
    char* withMore[] = {name, run, more, nullptr};
    EXPECT_TRUE(StartCrashReporter(3, withMore));
    char* shorter[] = {name, prefix, nullptr};
    EXPECT_TRUE(StartCrashReporter(2, shorter));
    // The dialog's own copy ends after it.
    twtest::ModalWatch watch([](QDialog* dialog) { dialog->reject(); });
    // With exactly this argument the dialog runs inside the call, so the watch that rejects it
    // must already be in place. False tells the program to end.
    char* exact[] = {name, run, nullptr};
    EXPECT_FALSE(StartCrashReporter(2, exact));
}

TEST_F(CrashReporter, AFolderThatCannotBeOpenedReportsNoCrash)
{
    // A plain file in the folder's place cannot be opened as a folder by anyone, root included,
    // which a change of permissions would not achieve.
    Shell("rm -rf '" + cores + "' && touch '" + cores + "'");
    EXPECT_FALSE(HaveNewCrashes());
    char name[] = "program";
    char* argv[] = {name, nullptr};
    EXPECT_TRUE(StartCrashReporter(1, argv));
    EXPECT_TRUE(started.empty());
}

// Run by the test below as an unprivileged user, since tests run as root.
TEST(CrashReporterUnprivileged, DISABLED_ClosedFolderHasNoCrashes)
{
    // Stands outside the fixture on purpose: SetUp would wipe and rebuild the folders that the
    // parent run has prepared. The folder to look in arrives through the environment.
    twtest::App();
    SetApplicationDataFolder(VString(getenv("TW_CRASH_APP_FOLDER")));
    EXPECT_FALSE(HaveNewCrashes());
}

TEST_F(CrashReporter, AFolderTheUserCannotOpenReportsNoCrash)
{
    Touch(cores + "/core.1", time(nullptr) - 100);
    // Cores is closed to others while the folders above it are opened, so the other user fails at
    // Cores itself and not somewhere on the way there.
    chmod(cores.c_str(), 0700);
    std::string appFolder = kHome + "/.tarnwick/WidgetTest";
    chmod(kHome.c_str(), 0755);
    Shell("chmod 0755 '" + kHome + "/.tarnwick' '" + appFolder + "'");
    // readlink does not end its result with a zero, so the buffer starts zeroed and one byte is
    // held back.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    twtest::ProcessResult child = twtest::RunProcess(
        {"runuser", "-u", "nobody", "--", self, "--gtest_filter=CrashReporterUnprivileged.DISABLED_ClosedFolderHasNoCrashes",
         "--gtest_also_run_disabled_tests"},
        "", {{"QT_QPA_PLATFORM", "offscreen"}, {"TW_CRASH_APP_FOLDER", appFolder}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
    // A filter that matches no test also ends with exit code 0, so the output has to show that one
    // test really ran.
    EXPECT_NE(child.output.find("1 test"), std::string::npos) << child.output;
    // Root itself sees the crash.
    EXPECT_TRUE(HaveNewCrashes());
}

TEST_F(CrashReporter, ReportPacksTheChosenCoresSafelyAndDeletesOnlyThem)
{
    time_t old = time(nullptr) - 100;
    Touch(cores + "/core.1", old);
    Touch(cores + "/core.2", old);
    // As a bare argument tar would read this name as an option and run the touch. The check for a
    // file called pwned further down shows that it was packed as an ordinary file.
    Touch(cores + "/--checkpoint-action=exec=touch pwned", old);
    Touch(kHome + "/outside", old);
    // Three levels up from Cores is the home folder, so the link leads to the outside file there.
    // Opening the FIFO for reading would block, as it has no writer.
    Shell("cd '" + cores + "' && ln -s ../../../outside link && mkfifo fifo");
    VCrashReporterDialog dialog;
    auto* list = dialog.findChild<QTreeWidget*>("ptreeCrashes");
    // Links, FIFOs and devices are no crash files.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Finds the row by the file name in its data, so the test does not depend on the order of the
    // list.
    for (int i = 0; i < 3; ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == "core.2")
            list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    dialog.findChild<QCheckBox*>("pchkDeleteCrashInfo")->setChecked(true);
    // Declines the question shown after packing. The report still ends as accepted and the chosen
    // cores are still deleted, but no mail is opened.
    twtest::MessageBoxWatch no(QMessageBox::No);
    EXPECT_EQ(Report(dialog), QDialog::Accepted);
    std::string archive = desktop + "/WidgetTest_Crash_report0.tar.bz2";
    EXPECT_EQ(dialog.ArchivePath().GetString(), archive);
    std::string listing = Listing(archive);
    EXPECT_NE(listing.find("core.1\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("--checkpoint-action=exec=touch pwned\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("core.2"), std::string::npos) << listing;
    EXPECT_FALSE(Exists(cores + "/pwned"));
    EXPECT_TRUE(no.seen().shown);
    EXPECT_EQ(no.seen().title, "Crash information collected");
    EXPECT_TRUE(mails.empty());
    // The chosen ones are gone; the unchosen, the link and its target stay.
    EXPECT_FALSE(Exists(cores + "/core.1"));
    EXPECT_TRUE(Exists(cores + "/core.2"));
    EXPECT_TRUE(Exists(cores + "/link"));
    EXPECT_TRUE(Exists(kHome + "/outside"));
    EXPECT_TRUE(Exists(cores + "/fifo"));
}

TEST_F(CrashReporter, TheMailLinkIsPercentEncoded)
{
    Touch(cores + "/core.1", time(nullptr) - 100);
    VCrashReporterDialog dialog;
    twtest::MessageBoxWatch yes(QMessageBox::Yes);
    EXPECT_EQ(Report(dialog), QDialog::Accepted);
    ASSERT_EQ(mails.size(), 1u);
    QUrl link = mails[0];
    EXPECT_EQ(link.scheme(), "mailto");
    // The encoded form is the one to examine, since a blank or line break must appear there as %20
    // or %0A. The query below decodes it again to compare the wording.
    QString encoded = QString::fromLatin1(link.toEncoded());
    EXPECT_FALSE(encoded.contains(' ')) << encoded.toStdString();
    EXPECT_FALSE(encoded.contains('\n')) << encoded.toStdString();
    QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "WidgetTest crash");
    QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith("Tarnwick Tech Support folks,\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("I experienced a crash in WidgetTest and would like to arrange")) << body.toStdString();
    // The test leaves the delete box alone, so sending the mail must not cost the user the core
    // file.
    EXPECT_TRUE(Exists(cores + "/core.1"));
}

TEST_F(CrashReporter, TenTakenArchiveNamesAskToRemoveOldOnes)
{
    Touch(cores + "/core.1", time(nullptr) - 100);
    // Takes every number from 0 to 9, so the dialog has no archive name left to choose.
    for (int n = 0; n < 10; ++n)
        Touch(desktop + "/WidgetTest_Crash_report" + std::to_string(n) + ".tar.bz2", time(nullptr));
    VCrashReporterDialog dialog;
    twtest::MessageBoxWatch watch;
    dialog.show();
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>("pbtnBox")->buttons())
        if (button->text() == "Report")
            button->click();
    // Allows about half a second for the message to come up, and stops as soon as it has.
    for (int i = 0; i < 50 && !watch.seen().shown; ++i)
        QTest::qWait(10);
    EXPECT_EQ(watch.seen().text.toStdString(), "Please remove older WidgetTest_Crash_report*.tar.bz2 from your desktop.");
    EXPECT_TRUE(dialog.ArchivePath().IsEmpty());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(CrashReporter, CancelDuringASlowPackingRemovesThePartialArchive)
{
    Touch(cores + "/core.1", time(nullptr) - 100);
    std::string slow = kHome + "/slow_tar";
    // Sleeps before turning into the real tar, which leaves about three seconds in which Cancel
    // meets a running packing. With exec, tar takes over the shell's own process, so stopping that
    // process stops tar too.
    std::ofstream(slow) << "#!/bin/sh\nsleep 3\nexec tar \"$@\"\n";
    chmod(slow.c_str(), 0755);
    GetCrashReporterHooks().tarProgram = QString::fromStdString(slow);
    VCrashReporterDialog dialog;
    int result = Report(dialog, [&] {
        // The archive must exist before Cancel is pressed, or finding it gone afterwards would
        // prove nothing.
        EXPECT_TRUE(twtest::PumpUntil([&] { return Exists(dialog.ArchivePath().GetString()); }))
            << "the packing has begun";
        dialog.findChild<QDialogButtonBox*>("pbtnBox")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(Exists(desktop + "/WidgetTest_Crash_report0.tar.bz2"));
    EXPECT_TRUE(Exists(cores + "/core.1"));
}

TEST_F(CrashReporter, MissingOrFailingTarClosesTheDialogAndKeepsTheCores)
{
    // Two ways to fail: the first program cannot be started at all, while the second starts and
    // exits with an error.
    for (const char* tar : {"/nonexistent/tar", "false"}) {
        SCOPED_TRACE(tar);
        Touch(cores + "/core.1", time(nullptr) - 100);
        GetCrashReporterHooks().tarProgram = tar;
        VCrashReporterDialog dialog;
        // With deletion asked for, the core's survival shows that cores are deleted only after a
        // successful packing.
        dialog.findChild<QCheckBox*>("pchkDeleteCrashInfo")->setChecked(true);
        twtest::MessageBoxWatch none;
        EXPECT_EQ(Report(dialog), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(none.seen().shown);
        EXPECT_TRUE(Exists(cores + "/core.1"));
        // SetUp does not run between the two rounds, so whatever the first left on the desktop is
        // cleared here.
        Shell("rm -f '" + desktop + "'/*");
    }
}

TEST_F(CrashReporter, NoFreeArchiveNameLeavesTheDialogReadyToReport)
{
    Touch(cores + "/core.1", time(nullptr) - 100);
    for (int n = 0; n < 10; ++n)
        Touch(desktop + "/WidgetTest_Crash_report" + std::to_string(n) + ".tar.bz2", time(nullptr));
    VCrashReporterDialog dialog;
    dialog.findChild<QCheckBox*>("pchkDeleteCrashInfo")->setChecked(true);
    dialog.show();
    twtest::MessageBoxWatch told(QMessageBox::Ok);
    QPushButton* report = nullptr;
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>("pbtnBox")->buttons())
        if (button->text() == "Report")
            report = qobject_cast<QPushButton*>(button);
    ASSERT_NE(report, nullptr);
    report->click();
    // The message is shown and answered within the click, so no waiting is needed before this
    // check.
    EXPECT_TRUE(told.seen().shown);
    // Still offering the report, not waiting on an archiver that never started.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(report->isVisible());
    EXPECT_TRUE(dialog.ArchivePath().IsEmpty());
    // Cancel goes with a running packing. If it showed here, the dialog would have switched to
    // that state without an archiver to bring it back.
    EXPECT_FALSE(dialog.findChild<QDialogButtonBox*>("pbtnBox")->button(QDialogButtonBox::Cancel)->isVisible());
    EXPECT_TRUE(Exists(cores + "/core.1"));
    Shell("rm -f '" + desktop + "'/*");
}

TEST_F(CrashReporter, ReportWithNothingCheckedCloses)
{
    Touch(cores + "/core.1", time(nullptr) - 100);
    VCrashReporterDialog dialog;
    // There is a single core, so unchecking the first row leaves nothing to pack.
    dialog.findChild<QTreeWidget*>("ptreeCrashes")->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Report(dialog), QDialog::Rejected);
    EXPECT_TRUE(dialog.ArchivePath().IsEmpty());
}

TEST_F(CrashReporter, DISABLED_Shot)
{
    Touch(cores + "/core.1", time(nullptr) - 100);
    // A second core with a different age gives the picture two distinct rows.
    Touch(cores + "/core.2", time(nullptr) - 5000);
    VCrashReporterDialog dialog;
    dialog.show();
    twtest::UntilShown(&dialog);
    twtest::SaveScreenshot(&dialog, "crash_report_dialog");
}

TEST(CrashReporterScreens, UnderXvfb)
{
    // The filter must name the disabled test above, and the picture name must match the one it
    // passes to SaveScreenshot.
    twtest::RunScreenshotsUnderXvfb("CrashReporter.DISABLED_Shot", {"crash_report_dialog"});
}

}  // namespace
