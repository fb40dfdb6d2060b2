// The settings import and export dialog as the user meets it: its texts,
// when OK may be pressed, the file dialog it opens, and real runs through
// it and the run's window (export, import, a foreign passphrase, a file
// that is not XML).
#include "options/dialogs/import_export_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "config/model/config_passphrase_flow.h"
#include "foundation/reports/report_message.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/dialog_runners.h"
#include "options/dialogs/import_export_execution_dialog.h"
#include "options/passphrase/passphrase_runners.h"

namespace {

// Checks the settings dialog alone first, then whole runs through RunImportExportSettingsDialog.
// For a run, the fixture lays out configuration folders in a scratch directory, and its Run sets
// up a RunDriver before the call that shows the dialogs. The driver recognises each dialog by its
// object name, queues the typing and clicks that move it on, and notes what it saw in a RunSeen.
// The tests then compare those notes and the files on disk with what they expect. The held config
// passphrase is shared state, so the fixture resets it before and after each test.
QPushButton* OkButton(QWidget* dialog)
{
    return dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok);
}

TEST(ImportExportSettingsDialog, TextsOfEachDirectionAndItsFileDialog)
{
    twtest::App();
    struct Case {
        bool isImport;
        const char* title;
        const char* label;
        const char* ok;
        const char* fileTitle;
        QFileDialog::AcceptMode mode;
    } cases[] = {
        {true, "Import Settings", "Import from &file:", "I&mport", "Select Import Filename", QFileDialog::AcceptOpen},
        {false, "Export Settings", "Export to &file:", "E&xport", "Select Export Filename", QFileDialog::AcceptSave},
    };
    EXPECT_STREQ(ImportExportSettingsDialogBase::GetFileFilter().GetString(),
                 "Settings Files (*.xml)|*.xml|All Files (*.*)|*.*||");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ImportExportSettingsDialog dialog(c.isImport, nullptr, VString("/cfg"), false, nullptr);
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.title);
        EXPECT_EQ(dialog.findChild<QLabel*>("plblLabel")->text().toStdString(), c.label);
        EXPECT_EQ(OkButton(&dialog)->text().toStdString(), c.ok);
        EXPECT_EQ(dialog.findChild<QCheckBox*>("pchkGlobalOptions")->text(), "&Global Options");
        EXPECT_EQ(dialog.findChild<QCheckBox*>("pchkSessions")->text(), "&Sessions");
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("pchkGlobalOptions")->isChecked());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("pchkSessions")->isChecked());

        // Filled in by the queued lambda below. confirmOverwrite starts as true, the opposite of
        // what is expected, so the check fails if the lambda never got to the file dialog.
        struct {
            QString title;
            QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
            QStringList filters;
            QString suffix;
            bool confirmOverwrite = true;
        } seen;
        // Queued before the click on Browse, because the file dialog has to be inspected and
        // rejected while that click is still being handled; the checks after the click read the
        // result at once.
        twtest::Later([&seen] {
            auto* files = twtest::FindShown<QFileDialog>();
            ASSERT_TRUE(files);
            seen.title = files->windowTitle();
            seen.mode = files->acceptMode();
            seen.filters = files->nameFilters();
            seen.suffix = files->defaultSuffix();
            // Negated, since the Qt option says not to ask. The expected false holds for export as
            // well as import: the file dialog itself puts no overwrite question.
            seen.confirmOverwrite = !files->testOption(QFileDialog::DontConfirmOverwrite);
            static_cast<QDialog*>(files)->reject();
        }, 50);
        QTest::mouseClick(dialog.findChild<QPushButton*>("pbtnBrowse"), Qt::LeftButton);
        EXPECT_EQ(seen.title.toStdString(), c.fileTitle);
        EXPECT_EQ(seen.mode, c.mode);
        // The widget library shows "*.*" as the platform's "*".
        EXPECT_EQ(seen.filters, QStringList({"Settings Files (*.xml)", "All Files (*)"}));
        EXPECT_EQ(seen.suffix, "xml");
        EXPECT_FALSE(seen.confirmOverwrite);
    }
}

TEST(ImportExportSettingsDialog, OkNeedsAFileAndAtLeastOnePart)
{
    twtest::App();
    ImportExportSettingsDialog dialog(false, nullptr, VString("/cfg"), false, nullptr);
    auto* file = dialog.findChild<QLineEdit*>("peditFilename");
    auto* global = dialog.findChild<QCheckBox*>("pchkGlobalOptions");
    auto* sessions = dialog.findChild<QCheckBox*>("pchkSessions");
    EXPECT_FALSE(OkButton(&dialog)->isEnabled());
    QTest::keyClicks(file, "out.xml");
    EXPECT_TRUE(OkButton(&dialog)->isEnabled());
    EXPECT_STREQ(dialog.GetFileName().GetString(), "out.xml");
    // The steps build on each other, starting with both boxes ticked. Global options count as 1
    // and sessions as 2: unticking global leaves 2, unticking sessions leaves 0 and disables OK,
    // ticking global gives 1, ticking sessions gives 1 + 2 = 3.
    struct Step {
        QCheckBox* box;
        bool enabled;
        uint32_t flags;
    } steps[] = {{global, true, 2}, {sessions, false, 0}, {global, true, 1}, {sessions, true, 3}};
    for (const Step& s : steps) {
        s.box->click();
        EXPECT_EQ(OkButton(&dialog)->isEnabled(), s.enabled);
        EXPECT_EQ(dialog.GetContentFlags(), s.flags);
    }
    // Both boxes are ticked again at this point, so only the empty file name can be what disables
    // OK.
    file->clear();
    EXPECT_FALSE(OkButton(&dialog)->isEnabled());
}

// What the user saw of one run through the dialogs.
struct RunSeen {
    // Counted rather than flagged, so that a test can tell one window from none and from several.
    int executions = 0;
    int passphraseQuestions = 0;
    std::string executionTitle;
    std::string fileLabel;
    std::string results;
    bool closeWaited = false;        // Close was disabled while the run went on
    bool settingsStayed = false;     // the settings dialog was still open after the run
    std::string fileAfter;           // and its file name
};

// Drives every window of a run: types `file` into the settings dialog and
// presses OK; closes the run's window once Close is enabled; answers the
// passphrase question with `passphrase` (null: goes on without). After a
// failed run the settings dialog is cancelled.
class RunDriver {
public:
    // The lambda lives on in watch_, so it takes its own copy of file; of passphrase it copies
    // only the pointer, and seen is held by reference. The passphrase text and seen must therefore
    // outlive the driver.
    RunDriver(const std::string& file, const char* passphrase, RunSeen& seen)
        : watch_([this, file, passphrase, &seen](QDialog* d) {
              if (d->objectName() == "ImportExportSettingsDialog")
                  twtest::Later([d, file] {
                      // Queued instead of done in the watch's callback, so that the callback has
                      // returned before the click on OK starts the run.
                      QTest::keyClicks(d->findChild<QLineEdit*>("peditFilename"), QString::fromStdString(file));
                      QTest::mouseClick(OkButton(d), Qt::LeftButton);
                  }, 20);
              else if (d->objectName() == "ImportExportExecutionDialog")
                  WatchExecution(d, seen);
              else if (d->objectName() == "ImportSettingsPassphraseDialog")
                  twtest::Later([d, passphrase, &seen] {
                      // Counted before the answer is given, so a question is noted whichever way
                      // it is answered. Both answers end with the same click on OK.
                      ++seen.passphraseQuestions;
                      if (passphrase)
                          QTest::keyClicks(d->findChild<QLineEdit*>("peditPassphrase"), passphrase);
                      else
                          d->findChild<QRadioButton*>("pbtnNoPassphrase")->click();
                      QTest::mouseClick(OkButton(d), Qt::LeftButton);
                  }, 20);
          })
    {
    }

private:
    // Reads the title, the file label and the state of Close at once, while the run should still
    // be going, then polls until Close is enabled. The results text is read only then, when it is
    // complete enough to judge.
    void WatchExecution(QDialog* d, RunSeen& seen)
    {
        ++seen.executions;
        seen.executionTitle = d->windowTitle().toStdString();
        seen.fileLabel = d->findChild<QLabel*>("plabelFilename")->text().toStdString();
        auto* close = d->findChild<QPushButton*>("pbtnClose");
        seen.closeWaited = !close->isEnabled();
        // A child of the run's window, so the timer goes when the window does and its callback
        // cannot fire with dangling pointers to the window or its button.
        auto* poll = new QTimer(d);
        QObject::connect(poll, &QTimer::timeout, [d, close, poll, &seen] {
            if (!close->isEnabled())
                return;
            // Stopped before the click, so that a later tick cannot press Close a second time.
            poll->stop();
            seen.results = d->findChild<QTextEdit*>("peditResults")->toPlainText().toStdString();
            // Gone once a successful run has closed it.
            QPointer<QWidget> settings = d->parentWidget();
            QTest::mouseClick(close, Qt::LeftButton);
            // Waits 50 ms so that a successful run has time to close the settings dialog; then the
            // pointer is null or the dialog hidden, and settingsStayed keeps its false. After a
            // failed run the dialog is still open, and Cancel is what lets the call in Run return.
            // Only the guarded pointer and seen are captured, as the run's window may be gone by
            // now.
            twtest::Later([settings, &seen] {
                if (!settings || !settings->isVisible())
                    return;
                seen.settingsStayed = true;
                // Read before Cancel, while the dialog still shows what the user would find after
                // the failure.
                seen.fileAfter = settings->findChild<QLineEdit*>("peditFilename")->text().toStdString();
                settings->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Cancel)->click();
            }, 50);
        });
        poll->start(10);
    }

    // Watches for as long as the driver exists, which is the length of one call to Run.
    twtest::ModalWatch watch_;
};

// Gives the stored text form of a password, ready to be written into an ini file. EXPECT is used
// because googletest's fatal ASSERT macros cannot stand in a function that returns a value.
std::string Encrypted(const char* plain, const wchar_t* passphrase)
{
    VEncryptedString value;
    EXPECT_TRUE(value.Encrypt(plain, passphrase));
    return value.GetString();
}

// Lets two files be compared without regard to the order of their lines. Duplicates are kept, so
// "b", "a", "a" becomes "a", "a", "b" and does not equal "a", "b"; a newline at the end adds no
// empty line.
std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A configuration under the passphrase "alpha" with two sessions and a
// firewall.
class SettingsThroughDialogs : public ::testing::Test {
protected:
    SettingsThroughDialogs() : dir_("settings-dialogs")
    {
        twtest::App();
        // With -p the parents are made too, so cfg/Sessions exists for two.ini. The folder "empty"
        // gets no files and serves as the target of imports.
        for (const char* folder : {"cfg/Sessions/Lab", "cfg/Firewalls", "empty"})
            twtest::RunProcess({"mkdir", "-p", dir_.File(folder)});
        // The passphrase is stored encrypted under itself, so the configuration on disk agrees
        // with the one that SetUp puts into the holder.
        dir_.Write("cfg/Global.ini", "S:\"Config Passphrase\"=" + Encrypted("alpha", L"alpha") +
                                         "\nD:\"Port\"=00000016\n");
        // The one session with a password. It is encrypted under "alpha", so the tests can tell
        // from it whether an import carried the secret over; two.ini has none.
        dir_.Write("cfg/Sessions/Lab/one.ini", "S:\"Hostname\"=one.example\nS:\"Username\"=alice\n"
                                               "S:\"Password V2\"=" + Encrypted("s3cret", L"alpha") + "\n");
        dir_.Write("cfg/Sessions/two.ini", "S:\"Hostname\"=two.example\nD:\"[SSH2] Port\"=00000016\n");
        dir_.Write("cfg/Firewalls/socks.ini", "S:\"Firewall Type\"=SOCKSv4\nS:\"Firewall Host\"=10.0.0.1\n");
    }
    void SetUp() override
    {
        // Clears what an earlier test may have left in the shared holder before "alpha" is set.
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"alpha");
        InstallConfigPassphraseDialogs();
    }
    void TearDown() override
    {
        // Takes back the import passphrase dialog and the passphrase interface, then drops the
        // held passphrase, so that tests after this one do not inherit them.
        SetImportPassphraseDialog(nullptr);
        SetConfigPassphraseUi(ConfigPassphraseUi());
        ConfigPassphraseHolder::Instance().Reset();
    }

    // The driver is made before the call and lives until it returns, since the dialogs are worked
    // during the call. folder is relative to the scratch directory, while file is passed on as
    // given and so must be a full path. The result is false when a failed run ends with the
    // settings dialog cancelled.
    bool Run(bool isImport, const char* folder, const std::string& file, RunSeen& seen,
             const char* passphrase = nullptr)
    {
        RunDriver driver(file, passphrase, seen);
        return RunImportExportSettingsDialog(isImport, nullptr, VString(dir_.File(folder).c_str()), false, nullptr);
    }
    std::string Read(const std::string& name) { return twtest::ReadFileContents(dir_.File(name)); }
    std::string PasswordIn(const std::string& session)
    {
        std::string ini = Read(session);
        std::string key = "S:\"Password V2\"=";
        size_t at = ini.find(key);
        if (at == std::string::npos)
            return "<none>";
        VEncryptedString stored;
        // The value runs from the end of the key to the end of its line. The key is 16 characters
        // long: found at 40 with the newline at 90, the value starts at 56 and has 90 - 40 - 16 =
        // 34 characters. If no newline follows, the length is huge and substr cuts it at the end
        // of the text.
        stored.SetEncryptedText(ini.substr(at + key.size(), ini.find('\n', at) - at - key.size()).c_str());
        return DecryptWithConfigPassphrase(stored).GetString();
    }

    twtest::TempDir dir_;
};

TEST_F(SettingsThroughDialogs, ExportIsPrivateWellFormedAndImportsIntoAnEmptyFolder)
{
    std::string file = dir_.File("all.xml");
    RunSeen exported;
    // Fatal on failure, because the rest of the test reads and imports the exported file.
    ASSERT_TRUE(Run(false, "cfg", file, exported));
    EXPECT_EQ(exported.executions, 1);
    EXPECT_EQ(exported.executionTitle, "Export Settings");
    EXPECT_EQ(exported.fileLabel, "Exporting to " + file);
    EXPECT_TRUE(exported.closeWaited);
    EXPECT_FALSE(exported.results.empty());
    EXPECT_FALSE(exported.settingsStayed);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode. What is left must be 0600: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // xmllint must be installed; it exits with 0 for well-formed XML, and --noout keeps it from
    // printing the document.
    twtest::ProcessResult lint = twtest::RunProcess({"xmllint", "--noout", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.errors;

    RunSeen imported;
    ASSERT_TRUE(Run(true, "empty", file, imported));
    EXPECT_EQ(imported.executionTitle, "Import Settings");
    EXPECT_EQ(imported.fileLabel, "Importing from " + file);
    EXPECT_EQ(imported.passphraseQuestions, 0) << "the file's passphrase is the current one";
    // Global.ini is left out of the comparison. For one.ini the encrypted password line is
    // compared too, so it has to come through the export and import unchanged.
    for (const char* session : {"Sessions/Lab/one.ini", "Sessions/two.ini", "Firewalls/socks.ini"})
        EXPECT_EQ(SortedLines(Read(std::string("empty/") + session)), SortedLines(Read(std::string("cfg/") + session)))
            << session;
    EXPECT_EQ(PasswordIn("empty/Sessions/Lab/one.ini"), "s3cret");
}

TEST_F(SettingsThroughDialogs, AFileOfAnotherPassphraseAsksForIt)
{
    std::string file = dir_.File("alpha.xml");
    RunSeen exported;
    ASSERT_TRUE(Run(false, "cfg", file, exported));
    struct Case {
        const char* name;
        const char* answer;     // null: on without a passphrase
        const char* password;   // the imported session's, under the passphrase then held
    } cases[] = {{"with_its_passphrase", "alpha", "s3cret"}, {"without", nullptr, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file was exported under "alpha"; holding "beta" from here on is what makes the
        // import ask. It is set anew for each case, so that the first import cannot affect the
        // second.
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"beta");
        std::string folder = std::string("beta-") + c.name;
        // Each case imports into a folder of its own, so sessions from the first case cannot
        // satisfy the checks of the second.
        twtest::RunProcess({"mkdir", "-p", dir_.File(folder)});
        RunSeen imported;
        EXPECT_TRUE(Run(true, folder.c_str(), file, imported, c.answer));
        EXPECT_EQ(imported.passphraseQuestions, 1);
        std::string session = folder + "/Sessions/Lab/one.ini";
        EXPECT_NE(Read(session).find("one.example"), std::string::npos) << "the sessions come in either way";
        // For the case answered with "alpha", the file's password has to be readable under the
        // passphrase held after the import, not merely copied into the folder.
        EXPECT_EQ(PasswordIn(session), c.password);
    }
}

TEST_F(SettingsThroughDialogs, AFileThatIsNotXmlFailsAndTheChoicesStay)
{
    std::string file = dir_.Write("notes.xml", "this is not XML at all\n");
    RunSeen seen;
    // Run returns at all only because the driver cancels the settings dialog that a failed run
    // leaves open.
    EXPECT_FALSE(Run(true, "empty", file, seen));
    EXPECT_EQ(seen.executions, 1);
    EXPECT_TRUE(seen.closeWaited);
    EXPECT_FALSE(seen.results.empty());
    EXPECT_TRUE(seen.settingsStayed);
    EXPECT_EQ(seen.fileAfter, file);
    EXPECT_FALSE(twtest::ReadFileContents(dir_.File("empty/Global.ini")).size() > 0) << "nothing imported";
}

TEST_F(SettingsThroughDialogs, ANameThatLeavesTheFolderIsRefusedAndNothingIsWritten)
{
    // The configuration two below the scratch folder: "../../escaped" would
    // land in the scratch folder itself.
    twtest::RunProcess({"mkdir", "-p", dir_.File("a/b")});
    std::string file = dir_.Write("escape.xml", twtest::FuzzRegressionInput("settings_import",
                                                                            "nested-key-leaves-folder.xml"));
    RunSeen seen;
    EXPECT_FALSE(Run(true, "a/b", file, seen));
    // The refused name must appear in the results, quotes included, so the user can see which
    // entry stopped the import.
    EXPECT_NE(seen.results.find("'../../escaped'"), std::string::npos) << seen.results;
    EXPECT_TRUE(seen.settingsStayed);
    // Goes through each level the name could reach. Taken from a/b it leads to the scratch folder,
    // taken from a/b/Sessions it leads to a; the two inner folders cover a name whose ".." parts
    // were dropped.
    for (const std::string& place : {dir_.path(), dir_.File("a"), dir_.File("a/b"), dir_.File("a/b/Sessions")}) {
        struct stat info;
        // Looks for the name with and without the ini ending, so a stray folder or a bare file is
        // found as well as a session file.
        EXPECT_NE(stat((place + "/escaped.ini").c_str(), &info), 0) << place;
        EXPECT_NE(stat((place + "/escaped").c_str(), &info), 0) << place;
    }
}

}  // namespace
