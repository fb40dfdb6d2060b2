// The commands the program's window hands to the application, chosen from
// its menus: Help > About, Tools > Export and Import Settings through their
// dialogs, and Transfer > Start TFTP Server with a real tftp client fetching
// a file from it.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <future>

#include <sys/stat.h>

#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/tftp/tftp_server.h"
#include "support/peer.h"
#include "support/process.h"
#include "tests/foundation/qt_test_loop.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "term_app_bed.h"

namespace {

using twtest::ModalAnswers;
using twtest::PumpUntil;
using twtest::UntilQueuedRan;

// Drives a started program through its real menus and checks what each command leaves behind: a
// dialog's text, files on disk or a running server. A test builds a StartedApp over its own
// settings folder, calls InitInstance itself, and then picks entries with Choose. Where a command
// opens a modal dialog, the answers are queued in ModalAnswers before the choice, and the test
// pumps the event loop until they are done. Checks on the results come after that, because the
// handlers run inside the loop.
void Shot(QWidget* widget, const char* name)
{
    // Lets work already queued, such as a pending layout, run before the widget is drawn into the
    // picture.
    UntilQueuedRan();
    widget->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/" + name + ".png"), "PNG");
}

// Clicks the menu bar's menu open and the entry, as a user does.
void Choose(Halyard::MainFrameWindow* window, const char* menu, const char* action, const char* shot = nullptr)
{
    Halyard::MainMenuBar* bar = window->GetMenuBar();
    QMenu* open = bar->Menu(menu);
    // An entry's rectangle is in the coordinates of the bar or menu that holds it, so the click
    // goes to that widget and not to the window.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(open->menuAction()).center());
    // A failed assertion here returns from Choose alone; the calling test goes on to its own
    // checks.
    ASSERT_TRUE(PumpUntil([&] { return open->isVisible(); }, 2000)) << menu;
    if (shot)
        Shot(open, shot);
    QAction* target = bar->Action(action);
    // A click on a disabled entry triggers nothing, so this reports the cause here rather than as
    // a timeout later in the test.
    ASSERT_TRUE(target->isEnabled()) << action;
    QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->actionGeometry(target).center());
    // Callers look at the outcome straight after Choose, as the TFTP test does with the server's
    // state, so work the click queued has to run first.
    UntilQueuedRan();
}

// A started program over a folder of its own.
struct StartedApp {
    explicit StartedApp(const std::string& name, const std::string& globals = std::string())
        : folder(MakeConfigFolder(name))
    {
        // Extra settings must be in Global.ini before Start is built below. Append mode keeps
        // whatever the file already holds, and creates it if there is none.
        if (!globals.empty()) {
            FILE* file = fopen((folder + "/Global.ini").c_str(), "a");
            fputs(globals.c_str(), file);
            fclose(file);
        }
        start.reset(new Start({"/F", folder}));
    }
    ~StartedApp()
    {
        // Members are destroyed only after this body ends, so without the explicit reset the
        // program would outlive the global configuration released on the next line. Releasing it
        // also keeps one test's settings from reaching the next.
        start.reset();
        ReleaseGlobalConfig();
    }
    Halyard::MainFrameWindow* Window() { return start->app->GetWindow(); }
    std::string folder;
    std::unique_ptr<Start> start;
};

TEST(AppWindowCommands, HelpAboutShowsTheAboutBox)
{
    StartedApp app("about");
    ASSERT_TRUE(app.start->app->InitInstance());
    ModalAnswers answers;
    std::string title, version;
    answers.Then([&](QWidget* box) {
        title = box->windowTitle().toStdString();
        // If the label is not found, version stays empty and the prefix check at the end fails.
        if (auto* label = box->findChild<QLabel*>("plabelVersion"))
            version = label->text().toStdString();
        Shot(box, "app_about_from_the_menu");
        QTest::keyClick(box, Qt::Key_Escape);
    });
    Choose(app.Window(), "menuHelp", "actionAppAbout", "app_help_menu");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
    // The handler can be done while the box is still closing, so wait until no modal widget is
    // left.
    PumpUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 3000);
    EXPECT_EQ(title, "About Halyard");
    // rfind with position 0 matches only at the very start, so this is a prefix test and further
    // text after the number is accepted.
    EXPECT_EQ(version.rfind("Version 8.0.2", 0), 0u) << version;
}

// Export writes the folder's settings to the file; after a session is
// deleted, Import brings it back into the folder.
TEST(AppWindowCommands, ExportThenImportSettingsBringsTheSessionsBack)
{
    StartedApp app("settings");
    ASSERT_TRUE(app.start->app->InitInstance());
    // The file lies beside the settings folder, not in it, and both runs use it: the export writes
    // it, the import reads it back.
    const std::string file = app.folder + "/../settings-export.xml";
    // Each run: the settings dialog gets the file, then its run is closed.
    auto runSettings = [&](const char* action, const char* shot) {
        // A fresh queue for each run, so Done() below speaks of this run's two dialogs only.
        ModalAnswers answers;
        answers.Then([&](QWidget* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("peditFilename");
            ASSERT_TRUE(name);
            name->setText(QString::fromStdString(file));
            Shot(dialog, shot);
            ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
        });
        answers.Then([&](QWidget* run) {
            auto* close = run->findChild<QPushButton*>("pbtnClose");
            ASSERT_TRUE(close);
            // The button is enabled only later in the run, and click() on a disabled button does
            // nothing, so the handler pumps the loop itself meanwhile.
            ASSERT_TRUE(PumpUntil([&] { return close->isEnabled(); }, 30000));
            Shot(run, (std::string(shot) + "_run").c_str());
            close->click();
        });
        Choose(app.Window(), "menuTools", action);
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 30000));
        PumpUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 5000);
    };
    runSettings("actionToolsExportSettings", "app_export_settings");
    std::string exported = twtest::ReadFileContents(file);
    EXPECT_NE(exported.find("Lab"), std::string::npos) << exported.substr(0, 400);

    const std::string session = app.folder + "/Sessions/Lab/a.ini";
    // A result of 0 proves the file existed and is now gone, so its content after the second run
    // can only come from the import.
    ASSERT_EQ(remove(session.c_str()), 0) << session;
    runSettings("actionToolsImportSettings", "app_import_settings");
    EXPECT_FALSE(twtest::ReadFileContents(session).empty()) << "the imported session is back";
}

// Start TFTP Server starts the program's server: a tftp client fetches a
// file from its download folder; Stop TFTP Server ends it.
TEST(AppWindowCommands, TheTransferMenusFileServerServesAFileUntilStopped)
{
    if (!twtest::HaveProgram("tftp"))
        TW_SKIP_WITHOUT_PEER("tftp is not installed (scripts/setup)");
    int port = twtest::FreeLoopbackPort();
    twtest::TempDir dir("tw-app-tftp");
    for (const char* folder : {"up", "down"})
        mkdir(dir.File(folder).c_str(), 0700);
    dir.Write("down/served.txt", "served over tftp\n");
    char globals[1024];
    // Numbers are written as eight hex digits, so a port of 6969 becomes 00001B39; folders are
    // written as quoted names followed by plain text.
    snprintf(globals, sizeof globals,
             "D:\"TFTP Server Start Option\"=00000002\nD:\"Tftp Server Port\"=%08X\n"
             "S:\"TFTP Server Upload Directory\"=%s\nS:\"TFTP Server Download Directory\"=%s\n",
             port, dir.File("up").c_str(), dir.File("down").c_str());
    StartedApp app("tftp", globals);
    ASSERT_TRUE(app.start->app->InitInstance());
    // The same menu entry both starts and stops the server, so the choices below count from a
    // stopped one: start, stop, start, stop.
    ASSERT_FALSE(Halyard::IsTftpServerRunning());
    QAction* item = app.Window()->GetMenuBar()->Action("actionTransferTftpServer");
    Choose(app.Window(), "menuTransfer", "actionTransferTftpServer");
    ASSERT_TRUE(Halyard::IsTftpServerRunning()) << (app.start->app->texts.empty() ? "" : app.start->app->texts[0]);
    EXPECT_EQ(item->text().toStdString(), "Stop TFTP Server");
    // The picture is taken with the menu open and the server still running; the click that follows
    // then stops it.
    Choose(app.Window(), "menuTransfer", "actionTransferTftpServer", "app_transfer_menu_tftp_running");

    // The server runs on this thread's loop while the client fetches.
    auto fetch = [&](const std::string& to) {
        std::vector<std::string> argv = {"tftp", "-v", "-m", "octet", "127.0.0.1", std::to_string(port), "-c", "get", "served.txt",
                                         to};
        // The client runs on another thread because waiting for it here would keep the server from
        // answering. The arguments are captured by copy, so that thread does not depend on this
        // function's locals.
        auto done = std::async(std::launch::async, [argv] { return twtest::RunProcess(argv); });
        // A wait of zero seconds only polls, which leaves the time between polls to the event
        // loop.
        PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
        return done.get();
    };
    EXPECT_FALSE(Halyard::IsTftpServerRunning()) << "the second choice stops it";
    EXPECT_EQ(item->text().toStdString(), "Start TFTP Server");
    Choose(app.Window(), "menuTransfer", "actionTransferTftpServer");
    ASSERT_TRUE(Halyard::IsTftpServerRunning());
    twtest::ProcessResult got = fetch(dir.File("fetched.txt"));
    EXPECT_EQ(twtest::ReadFileContents(dir.File("fetched.txt")), "served over tftp\n") << got.output << got.errors;
    Choose(app.Window(), "menuTransfer", "actionTransferTftpServer");
    EXPECT_FALSE(Halyard::IsTftpServerRunning());
}

// Started with no folders set, the server first asks for them: OK waits for
// both, and the answers are kept in the global settings the server runs on.
TEST(AppWindowCommands, StartingTheFileServerWithoutFoldersAsksForThem)
{
    int port = twtest::FreeLoopbackPort();
    twtest::TempDir dir("tw-app-tftp-ask");
    for (const char* folder : {"up", "down"})
        mkdir(dir.File(folder).c_str(), 0700);
    char globals[256];
    // Only the port is set. Leaving out both folder entries is what makes the program ask.
    snprintf(globals, sizeof globals, "D:\"Tftp Server Port\"=%08X\n", port);
    StartedApp app("tftp-ask", globals);
    ASSERT_TRUE(app.start->app->InitInstance());
    ModalAnswers answers;
    // Each flag starts as the opposite of what is expected, so a handler that never ran cannot
    // pass the checks.
    bool okAtFirst = true, okWithOne = true, focusedUpload = false, overTheWindow = false;
    answers.ThenFor("TftpSetDirectoriesDialog", [&](QWidget* dialog) {
        auto* ok = dialog->findChild<QDialogButtonBox*>("pboxOkCancel")->button(QDialogButtonBox::Ok);
        auto* upload = dialog->findChild<QLineEdit*>("peditUpload");
        okAtFirst = ok->isEnabled();
        overTheWindow = dialog->parentWidget() == app.Window();
        dialog->activateWindow();
        // Checks that the dialog itself puts the focus in the upload field; it has to be the
        // active window before any of its fields can have it.
        focusedUpload = PumpUntil([&] { return QApplication::focusWidget() == upload; }, 3000);
        QTest::keyClicks(upload, QString::fromStdString(dir.File("up")));
        // Read between the two fields: the upload folder is filled in, the download folder is not.
        okWithOne = ok->isEnabled();
        ModalAnswers::Type(dialog, "peditDownload", dir.File("down").c_str());
        Shot(dialog, "app_tftp_folders_asked");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    Choose(app.Window(), "menuTransfer", "actionTransferTftpServer");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(okWithOne);
    EXPECT_TRUE(focusedUpload);
    EXPECT_TRUE(overTheWindow);
    // The server starts after the dialog has been accepted, so its state is waited for rather than
    // read once.
    ASSERT_TRUE(PumpUntil([] { return Halyard::IsTftpServerRunning(); }, 5000))
        << (app.start->app->texts.empty() ? "" : app.start->app->texts[0]);
    GlobalConfig* global = GetGlobalConfig();
    EXPECT_STREQ(global->GetText("TFTP Server Upload Directory").GetString(), dir.File("up").c_str());
    EXPECT_STREQ(global->GetText("TFTP Server Download Directory").GetString(), dir.File("down").c_str());
    // The checks above read the settings in memory; this one shows that the answer also reached
    // the file on disk.
    std::string saved = twtest::ReadFileContents(app.folder + "/Global.ini");
    EXPECT_NE(saved.find(dir.File("down")), std::string::npos) << saved;
    Choose(app.Window(), "menuTransfer", "actionTransferTftpServer");
    EXPECT_FALSE(Halyard::IsTftpServerRunning());
}

}  // namespace
