// The graphical client's start-up and shutdown, in process and offscreen,
// with a fresh configuration folder per test.
#include "foundation/files/user_data_dirs.h"
#include "portage/app/gui_app.h"
#include "portage/documents/local_document.h"
#include "portage/explorer/explorer_frame.h"
#include "portage/mainframe/main_frame.h"
#include "portage/synchronize/synchronize_database_dialog.h"
#include "config/model/synchronize_profile.h"
#include "widgets/mdi/client_area.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QToolBar>
#include <QMainWindow>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "foundation/reports/report_router.h"
#include "widgets/dialogs/message_box_destination.h"
#include "portage/app/resources.h"
#include "portage/mainframe/main_frame.h"
#include "foundation/base/platform_utils.h"
#include "support/case_names.h"
#include "support/process.h"
#include "config/model/config_library_setup.h"
#include "portage/core/log_file_destination.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_view.h"
#include "widgets/crash/crash_reporter.h"
#include "widgets/widgets/recent_file_list.h"
#include "options/helpers/sound_player.h"
#include "support/peer.h"
#include "support/temp_dir.h"
#include "portage/explorer/explorer_tri_frame.h"
#include "config/model/config_passphrase_flow.h"
#include "support/config_without_passphrase.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/widget_test_support.h"
#include "options/setup/config_folders.h"

namespace {

// The start-up looks at the user's real crash folder: a crash found there
// must not start a copy of this test program.
const bool kNoCrashDialogProcess = [] {
    GetCrashReporterHooks().startDetached = [](const QString&, const QStringList&) { return true; };
    return true;
}();

QApplication* Toolkit()
{
    static int argc = 1;
    static char name[] = "portage";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Records the boxes instead of showing them; the first box routes one more
// report and runs the event loop, as a real modal box would.
class RecordingBoxes : public MessageBoxDestination {
public:
    std::vector<std::string> shown;
    int depth = 0;
    int deepest = 0;
    bool reportInsideFirst = false;

protected:
    void ShowBox(const char* text, int icon) override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        shown.push_back(std::string(text) + "#" + std::to_string(icon));
        if (reportInsideFirst && shown.size() == 1)
            ReportMessageCode(kTopicWarning, 0xE13D0045);
        QCoreApplication::processEvents();
        --depth;
    }
};

class TestApp : public GuiApp {
public:
    RecordingBoxes* boxes = nullptr;
    bool closeWindow = true;
    // Answers of the log-file dialog, in order; none left is Cancel.
    std::vector<std::string> logFileAnswers;
    std::vector<std::string> logFileReasons;

    // Runs in the first idle moment the main window exists.
    std::function<void()> onWindow;

    TransferWindow* MakeTransferWindow() { return NewTransferWindow(nullptr, 0); }

    int RunWords(std::vector<const char*> words)
    {
        words.insert(words.begin(), "portage");
        if (closeWindow) {
            // Closing the main window ends the program.
            auto* poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, [this, poll] {
                if (GetMainWindow() != nullptr) {
                    // Once: what onWindow does may turn the event loop, and
                    // the timer with it.
                    poll->stop();
                    if (onWindow)
                        onWindow();
                    GetMainWindow()->close();
                    poll->deleteLater();
                }
            });
            poll->start(10);
        }
        return Run((int)words.size(), words.data());
    }

protected:

    bool ChooseOtherLogFile(VReportMessageParams& failure, const VString&, VString& chosen) override
    {
        logFileReasons.push_back(failure.GetText());
        if (logFileAnswers.empty())
            return false;
        chosen = logFileAnswers.front().c_str();
        logFileAnswers.erase(logFileAnswers.begin());
        return true;
    }

    std::unique_ptr<MessageBoxDestination> CreateMessageBoxes() override
    {
        auto made = std::make_unique<RecordingBoxes>();
        boxes = made.get();
        return made;
    }
};

class GuiStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        Toolkit();
        // A first start asks for a passphrase; the user chooses none.
        ConfigPassphraseUi ui;
        ui.create = [](VUnicodeString& passphrase) {
            passphrase = L"";
            return true;
        };
        SetConfigPassphraseUi(ui);
    }
    // Each start reads its own folder's options.
    void TearDown() override
    {
        SetConfigPassphraseUi(ConfigPassphraseUi());
        ResetCommandLineValues();
        ReleaseGlobalConfig();
    }
    twtest::TempDir dir;
};

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST_F(GuiStart, AnEmptyConfigurationFolderGetsItsGlobalFile)
{
    VUnknownPointer<TestApp> app(new TestApp());
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
    EXPECT_TRUE(Exists(dir.File("Global.ini")));
    EXPECT_EQ(app->boxes->shown, std::vector<std::string>{});
}

// Started under `ulimit -c unlimited`, the program still leaves no core
// file holding its secrets, and no other process of the user may read its
// memory, while "Create Core Files" is off, as it is by default.
TEST_F(GuiStart, WithoutCreateCoreFilesTheProgramIsNotDumpable)
{
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
    struct rlimit unlimited = limit;
    unlimited.rlim_cur = unlimited.rlim_max;
    setrlimit(RLIMIT_CORE, &unlimited);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    VUnknownPointer<TestApp> app(new TestApp());
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
    int dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    struct rlimit after;
    getrlimit(RLIMIT_CORE, &after);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    setrlimit(RLIMIT_CORE, &limit);
    EXPECT_EQ(dumpable, 0);
    EXPECT_EQ(after.rlim_cur, 0u);
}

// The personal values of the sessions: the folder asked for once, then a
// requested move out of the configuration folder and back, each after its
// question, at the next start.
TEST_F(GuiStart, PersonalDataFolderAskedOnceThenMovedOutAndBack)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.File("settings")));
    const char* name = GetApplicationName();
    std::string config = dir.File("cfg");
    std::string personal = dir.File("mine/personal");
    mkdir(config.c_str(), 0700);
    mkdir((config + "/Sessions").c_str(), 0700);
    dir.Write("cfg/Sessions/site.ini", "S:\"Hostname\"=site.example\nS:\"Username\"=alice\n");
    std::vector<std::string> seen;
    // Each window of a run answered as the user would.
    twtest::ModalWatch watch([&](QDialog* d) {
        // A job's progress window may close before it is looked at.
        if (d->objectName() != "VProgressDialog")
            seen.push_back(d->objectName().toStdString());
        if (d->objectName() == "PersonalDataFolderDialog") {
            d->findChild<QLineEdit*>("peditDirectory")->setText(QString::fromStdString(personal));
            d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
        } else if (d->objectName() == "MergeMigratePersonalDataDialog") {
            d->findChild<QPushButton*>("pbtnContinue")->click();
        }
    });
    auto start = [&] {
        VUnknownPointer<TestApp> app(new TestApp());
        EXPECT_EQ(app->RunWords({"/F", config.c_str()}), 0);
        ResetCommandLineValues();
        ReleaseGlobalConfig();
    };

    WriteStorePersonalDataSeparately(name, true);
    start();
    EXPECT_EQ(seen, std::vector<std::string>{"PersonalDataFolderDialog"});
    EXPECT_STREQ(ReadPersonalDataPathValue(name).GetString(), personal.c_str());
    struct stat info;
    ASSERT_EQ(stat(personal.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    seen.clear();
    WriteDoPersonalDataMigration(name, true);
    start();
    EXPECT_EQ(seen, std::vector<std::string>{"MergeMigratePersonalDataDialog"});
    EXPECT_EQ(twtest::ReadFileContents(config + "/Sessions/site.ini"), "S:\"Hostname\"=site.example\n");
    EXPECT_EQ(twtest::ReadFileContents(personal + "/Sessions/site.ini"), "S:\"Username\"=alice\n");
    EXPECT_FALSE(ReadDoPersonalDataMigration(name));

    seen.clear();
    WriteStorePersonalDataSeparately(name, false);
    WriteDoPersonalDataMerge(name, true);
    start();
    EXPECT_EQ(seen, std::vector<std::string>{"MergeMigratePersonalDataDialog"});
    EXPECT_NE(twtest::ReadFileContents(config + "/Sessions/site.ini").find("alice"), std::string::npos);
    EXPECT_FALSE(Exists(personal + "/Sessions/site.ini"));
    EXPECT_FALSE(ReadDoPersonalDataMerge(name));
}

// The main window docks the transfer queue; its layout and height go to
// Global.ini when the window closes and come back at the next start.
TEST_F(GuiStart, TheQueueLayoutIsKeptInTheGlobalFile)
{
    struct Seen {
        int columns = 0;
        int firstWidth = 0;
        int preferredHeight = 0;
        bool docked = false;
    };
    auto run = [&](const std::function<void(TransferQueueFrame*)>& change) {
        VUnknownPointer<TestApp> app(new TestApp());
        Seen seen;
        app->onWindow = [&] {
            auto* frame = app->GetMainWindow()->findChild<TransferQueueFrame*>("TransferQueueFrame");
            if (frame == nullptr)
                return;
            seen.docked = app->GetMainWindow()->dockWidgetArea(frame) == Qt::BottomDockWidgetArea;
            seen.columns = frame->GetView()->header()->count();
            seen.firstWidth = frame->GetView()->columnWidth(0);
            seen.preferredHeight = frame->GetView()->GetPreferredHeight();
            if (change)
                change(frame);
        };
        EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
        ResetCommandLineValues();
        ReleaseGlobalConfig();
        return seen;
    };
    Seen first = run([](TransferQueueFrame* frame) {
        frame->GetView()->TransferQueueViewBase::ToggleColumn(TransferQueueViewBase::kSpeed);
        frame->GetView()->setColumnWidth(0, 234);
    });
    EXPECT_TRUE(first.docked);
    EXPECT_EQ(first.columns, 11);
    std::ifstream file(dir.File("Global.ini"));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Transfer Queue State"), std::string::npos);
    EXPECT_NE(text.find("Transfer Queue Height"), std::string::npos);
    Seen second = run(nullptr);
    EXPECT_EQ(second.columns, 10) << "the hidden column stays hidden";
    EXPECT_EQ(second.firstWidth, 234);
    EXPECT_GT(second.preferredHeight, 0);
}

// A fresh start opens the local window in the main window; its commands are
// routed to it, the session commands stay off.
TEST_F(GuiStart, TheLocalWindowOpensAtStartAndItsCommandsAreRouted)
{
    // No start dialog over the window while its actions are read.
    dir.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n");
    VUnknownPointer<TestApp> app(new TestApp());
    app->closeWindow = false;
    std::map<std::string, bool> enabled;
    bool local = false;
    // Once the local window is placed and answered for.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        MainFrame* frame = app->GetMainFrame();
        auto* active = frame ? qobject_cast<ChildFrame*>(frame->Area()->GetActiveSubWindow()) : nullptr;
        if (active == nullptr || app->RoutingFor(active) == nullptr)
            return;
        poll->deleteLater();
        local = app->GetLocalDocument() != nullptr;
        frame->RefreshNow();
        for (const char* name : {"actionFileClose", "actionCDUp", "actionViewRefresh", "actionViewFolderTree",
                                 "actionFileDelete", "actionFileDisconnect", "actionOptionsSessionOptions",
                                 "actionFileNewFolder"})
            enabled[name] = frame->Action(name)->isEnabled();
        frame->Action("actionViewRefresh")->trigger();
        frame->close();
    });
    poll->start(10);
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
    EXPECT_TRUE(local);
    // The window starts in the user's home: a folder above it, the folder
    // shown is one that may be deleted, room for a new folder.
    EXPECT_EQ(enabled, (std::map<std::string, bool>{{"actionCDUp", true},
                                                   {"actionFileClose", true},
                                                   {"actionFileDelete", true},
                                                   {"actionFileDisconnect", false},
                                                   {"actionFileNewFolder", true},
                                                   {"actionOptionsSessionOptions", false},
                                                   {"actionViewFolderTree", true},
                                                   {"actionViewRefresh", true}}));
}

TEST_F(GuiStart, AnAddressOnTheCommandLineReachesTheServerThroughTheProgramsProtocolModules)
{
    // No retries: each refused attempt would wait the ten-second delay.
    dir.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\nD:\"Retry Attempts\"=00000000\n");
    InitConfigLibrary(1);
    // Nothing listens there: the session window is made and its connection
    // is refused. Without the modules the address is not even understood.
    std::string url = "sftp://ann@127.0.0.1:" + std::to_string(twtest::FreeLoopbackPort()) + "/tmp";
    VUnknownPointer<TestApp> app(new TestApp());
    app->closeWindow = false;
    std::vector<std::string> shown;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        MainFrame* frame = app->GetMainFrame();
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                box = found;
        if (frame == nullptr)
            return;
        if (box && !box->buttons().isEmpty()) {
            shown.push_back(box->text().toStdString());
            box->buttons().first()->click();
        } else if (!shown.empty()) {
            // Closed once the box's own loop has ended.
            poll->deleteLater();
            frame->close();
        }
    });
    poll->start(10);
    SetApp(app);   // as the program's main does: the connection's timers come from it
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str(), url.c_str()}), 0);
    SetApp(nullptr);
    // The reason is the system's, not the failure to make the connection.
    EXPECT_EQ(shown, std::vector<std::string>{"Attempt to connect to 127.0.0.1 failed.\n\nConnection refused\n"});
    ASSERT_NE(app->boxes, nullptr);
    EXPECT_TRUE(app->boxes->shown.empty());
}

TEST_F(GuiStart, ARefusedCommandLineEndsBeforeTheWindowWith28)
{
    VUnknownPointer<TestApp> app(new TestApp());
    app->closeWindow = false;
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str(), "/Delete", "/tmp/x"}), 28);
    ASSERT_EQ(app->boxes->shown.size(), 1u);
    EXPECT_EQ(app->boxes->shown[0], "Deleting local files is not supported.\n#16");
    EXPECT_FALSE(Exists(dir.File("Global.ini")));
}

TEST_F(GuiStart, UsageEndsWithZero)
{
    VUnknownPointer<TestApp> app(new TestApp());
    app->closeWindow = false;
    EXPECT_EQ(app->RunWords({"/?"}), 0);
    ASSERT_EQ(app->boxes->shown.size(), 1u);
    const std::string& text = app->boxes->shown[0];
    EXPECT_EQ(text.rfind("portage version 0.1.0 (build 1)\nBollard version ", 0), 0u) << text;
    EXPECT_NE(text.find("\n\nportage [options] source"), std::string::npos) << text;
}

TEST_F(GuiStart, ExportWritesTheFileAndEnds)
{
    VUnknownPointer<TestApp> app(new TestApp());
    app->closeWindow = false;
    std::string file = dir.File("out.xml");
    std::string config = dir.File("cfg");
    mkdir(config.c_str(), 0700);
    EXPECT_EQ(app->RunWords({"/F", config.c_str(), "/Export", file.c_str()}), 0);
    EXPECT_TRUE(Exists(file));
    for (auto& shown : app->boxes->shown)
        ADD_FAILURE() << shown;
    EXPECT_EQ(app->GetMainWindow(), nullptr);
}

TEST_F(GuiStart, AFolderThatIsAFileIsReportedAndNothingWritten)
{
    std::string config = dir.File("plain");
    { FILE* f = fopen(config.c_str(), "w"); fclose(f); }
    VUnknownPointer<TestApp> app(new TestApp());
    app->closeWindow = false;
    app->RunWords({"/F", config.c_str()});
    ASSERT_EQ(app->boxes->shown.size(), 1u);
    EXPECT_EQ(app->boxes->shown[0], "The configuration folder " + config + " cannot be used: Not a directory\n#16");
    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(GuiStart, AMissingFolderIsMadeForTheUserAlone)
{
    std::string config = dir.File("missing");
    VUnknownPointer<TestApp> app(new TestApp());
    EXPECT_EQ(app->RunWords({"/F", config.c_str()}), 0);
    EXPECT_TRUE(app->boxes->shown.empty());
    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(GuiStart, EmptyFirewallNameIsReportedAndTheWindowStillOpens)
{
    VUnknownPointer<TestApp> app(new TestApp());
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str(), "/FIREWALL="}), 0);
    ASSERT_EQ(app->boxes->shown.size(), 1u);
    EXPECT_EQ(app->boxes->shown[0], "Command line option '/FIREWALL=' requires an argument.\n#16");
}

TEST_F(GuiStart, ALogFileThatCannotBeOpenedIsReplacedByTheChosenOneAndTheWindowOpens)
{
    std::string bad = dir.File("missing/run.log");
    std::string chosen = dir.File("chosen.log");
    VUnknownPointer<TestApp> app(new TestApp());
    app->logFileAnswers = {chosen};
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str(), "/LOG", bad.c_str(), "/password", "pw1234"}), 0);
    ASSERT_EQ(app->logFileReasons.size(), 1u);
    EXPECT_EQ(app->logFileReasons[0], "Unable to open log file: " + bad + "\n\nNo such file or directory\n");
    std::ifstream in(chosen, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "portage /F " + dir.path() + " /LOG " + bad + " /password ********\n\r\n\r\n");
    EXPECT_TRUE(app->boxes->shown.empty());
}

TEST_F(GuiStart, TheRecentSessionsAreOnTheFileMenuAndKeptInTheConfiguration)
{
    VUnknownPointer<TestApp> app(new TestApp());
    int shown = -1;
    app->onWindow = [&] {
        VRecentFileList* list = app->GetRecentFileList();
        ASSERT_NE(list, nullptr);
        shown = list->GetMenuCount();
        list->AddEntry("/Work/R&D site");
    };
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
    EXPECT_EQ(shown, 4);   // the default "MRU Count"
    std::string stored;
    for (const char* name : {"Recent File List Portage.ini", "Recent File List Portage/__Values__.ini"}) {
        std::ifstream in(dir.File(name), std::ios::binary);
        stored += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(stored.find("/Work/R&&D site"), std::string::npos) << stored;
}

TEST_F(GuiStart, RecentSessionsKeepTheNewestAndARemovedOneIsGoneAfterARestart)
{
    std::vector<std::string> seen;
    {
        VUnknownPointer<TestApp> app(new TestApp());
        app->onWindow = [&] {
            VRecentFileList* list = app->GetRecentFileList();
            for (int i = 1; i <= 12; ++i)
                list->AddEntry(("/s" + std::to_string(i)).c_str());
            list->RemoveEntry("/s11");
        };
        EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
    }
    VUnknownPointer<TestApp> again(new TestApp());
    again->onWindow = [&] {
        for (const VString& entry : again->GetRecentFileList()->GetEntries())
            seen.push_back(entry.GetString());
    };
    EXPECT_EQ(again->RunWords({"/F", dir.path().c_str()}), 0);
    // Ten were kept (File1..File10), the oldest two dropped, the removed one gone.
    EXPECT_EQ(seen, (std::vector<std::string>{"/s12", "/s10", "/s9", "/s8", "/s7", "/s6", "/s5", "/s4", "/s3"}));
}

TEST_F(GuiStart, ChangedOptionsResizeTheRecentListAndOpenTheLogFile)
{
    std::string log = dir.File("options.log");
    VUnknownPointer<TestApp> app(new TestApp());
    int shown = -1;
    bool logging = false;
    app->onWindow = [&] {
        GuiApp::OptionsBefore before = app->CaptureOptions();
        GlobalConfig* config = GetGlobalConfig();
        config->SetNumber("MRU Count", 6);
        config->SetFlag("Enable Log File", true);
        config->SetText("Log File", log.c_str());
        app->ApplyGlobalOptions(before);
        shown = app->GetRecentFileList()->GetMenuCount();
        logging = app->IsLogging();
        ReportMessageCode(kTopicLogOnly, 0x61050046, "after the change");
    };
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
    EXPECT_EQ(shown, 6);
    EXPECT_TRUE(logging);
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "after the change\n\r\n\r\n");
}

TEST(EventSounds, ATransferEndsWithTheSoundOfItsStatus)
{
    Toolkit();
    GlobalConfig* config = GetGlobalConfig();
    config->SetText("Transfer Complete Sound File", "/snd/done.wav");
    config->SetText("Error Sound File", "/snd/error.wav");
    static std::vector<std::string> played;
    played.clear();
    SoundPlayer toolkit = SetSoundPlayer([](const QString& path) { played.push_back(path.toStdString()); });
    VUnknownPointer<TestApp> app(new TestApp());
    for (uint32_t status : {0u, 0xE0000015u, 0xE13D0044u})
        app->OnTransferComplete(nullptr, status);
    EXPECT_EQ(played, (std::vector<std::string>{"/snd/done.wav", "/snd/error.wav"}));
    // No file set: nothing plays.
    config->SetText("Connect Sound File", "");
    app->PlayEventSound(0);
    app->PlayEventSound(7);
    EXPECT_EQ(played.size(), 2u);
    SetSoundPlayer(toolkit);
    ReleaseGlobalConfig();
}

TEST(Resources, TheWindowIconComesInFourSizes)
{
    Toolkit();
    RegisterPortageResources();
    SetPortageWindowIcon();
    QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    EXPECT_EQ(sizes.size(), 4);
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
}

TEST(MessageBoxes, AReportDuringABoxIsShownAfterItAndInformationNever)
{
    Toolkit();
    RecordingBoxes boxes;
    boxes.AddTopic(kTopicCritical, "CRITICAL");
    boxes.AddTopic(kTopicWarning, "WARNING");
    boxes.AddTopic(kTopicInformation, "INFORMATION");
    ASSERT_TRUE(boxes.Create());
    GetReportMessageRouter()->AddDestination(&boxes);
    boxes.reportInsideFirst = true;
    ReportMessageCode(kTopicInformation, 0x613D0036, "x", "y");   // informational: no box
    ReportMessageCode(kTopicLogOnly, 0xE13D0044);                  // the log file's level only
    ReportMessageCode(kTopicCritical, 0xE13D0044);
    QCoreApplication::processEvents();
    GetReportMessageRouter()->RemoveDestination(&boxes);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0], "Deleting local files is not supported.\n#16");
    EXPECT_EQ(boxes.shown[1], "Renaming local files is not supported.\n#48");
    EXPECT_EQ(boxes.deepest, 1);
}

}  // namespace

// The main window holds the document area: a transfer's "activate
// the destination" brings the local window forward, and the tabbed view is
// the area's mode.
TEST_F(GuiStart, TheLocalWindowIsActivatedByItsSessionIdAndTheTabbedViewIsTheAreas)
{
    VUnknownPointer<TestApp> app(new TestApp());
    bool activated = false, tabbedBefore = true, tabbedAfter = false, inArea = false;
    app->onWindow = [&] {
        app->SetDocumentTemplates(std::make_unique<DocumentTemplate>(nullptr, nullptr), nullptr);
        ChildFrameHost* host = app->GetFrameHost();
        ASSERT_NE(host, nullptr);
        auto local = std::make_unique<LocalDocument>(nullptr, app->GetLocalTemplate());
        auto other = std::make_unique<LocalDocument>(nullptr, nullptr);
        QPointer<ExplorerFrame> localFrame = NewExplorerFrame(local.get(), host);
        QPointer<ExplorerFrame> otherFrame = NewExplorerFrame(other.get(), host);
        otherFrame->Activate();
        ASSERT_EQ(host->GetClientArea()->GetActiveSubWindow(), otherFrame.data());
        app->ActivateDocumentWindow(0);
        activated = host->GetClientArea()->GetActiveSubWindow() == localFrame.data();
        host->GetClientArea()->SetTabbedMode(false, TabOptions());
        tabbedBefore = app->IsTabbedView();
        // A transfer window is a window of the area as well.
        auto* transfer = static_cast<TransferFrame*>(app->MakeTransferWindow());
        transfer->ShowChild();
        inArea = host->GetClientArea()->AllSubWindows().contains(transfer);
        delete transfer;
        host->GetClientArea()->SetTabbedMode(true, TabOptions());
        tabbedAfter = app->IsTabbedView();
        delete localFrame.data();
        delete otherFrame.data();
    };
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
    EXPECT_TRUE(activated);
    EXPECT_TRUE(inArea);
    EXPECT_FALSE(tabbedBefore);
    EXPECT_TRUE(tabbedAfter);
}

// The window's global commands reach the application's: the sessions the
// command line names, and the Help menu.
TEST_F(GuiStart, ASessionMissingFromTheDatabaseIsReportedAndTheWindowStays)
{
    dir.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n");
    VUnknownPointer<TestApp> app(new TestApp());
    bool windowSeen = false;
    app->onWindow = [&] { windowSeen = true; };
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str(), "/S", "nosuch"}), 0);
    EXPECT_TRUE(windowSeen);
    EXPECT_EQ(app->boxes->shown, std::vector<std::string>{"'nosuch' was not found in the session database.\n#16"});
}

TEST_F(GuiStart, HelpAboutOpensTheAboutDialogOverTheWindow)
{
    dir.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n");
    VUnknownPointer<TestApp> app(new TestApp());
    QString seen;
    QWidget* parent = nullptr;
    QWidget* window = nullptr;
    app->onWindow = [&] {
        window = app->GetMainWindow();
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen = dialog->objectName();
                parent = dialog->parentWidget();
                dialog->reject();
            }
        });
        app->GetMainFrame()->Action("actionHelpAbout")->trigger();
    };
    EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
    EXPECT_EQ(seen, "AboutDialog");
    EXPECT_EQ(parent, window);
}

// The /F folder's own options decide what opens at start: a fresh folder
// (no session saved) offers the quick-connect dialog, a folder with "Show
// Connect Dialog" off opens none.
TEST_F(GuiStart, TheStartDialogFollowsTheGivenFoldersOptions)
{
    struct Case {
        const char* name;
        const char* global;   // null: a fresh folder
        std::vector<std::string> dialogs;
    } cases[] = {
        {"fresh_folder", nullptr, {"QuickConnectDialog"}},
        {"connect_dialog_off", "D:\"Show Connect Dialog\"=00000000\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::TempDir folder("start-dialog");
        if (c.global)
            folder.Write("Global.ini", c.global);
        VUnknownPointer<TestApp> app(new TestApp());
        app->closeWindow = false;
        std::vector<std::string> dialogs;
        QTimer poll;
        int quiet = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialogs.push_back(dialog->metaObject()->className());
                dialog->reject();
                quiet = 0;
            } else if (app->GetMainWindow() && ++quiet == 10) {
                // The start-up is over once the loop has been idle a while.
                app->GetMainWindow()->close();
            }
        });
        poll.start(20);
        EXPECT_EQ(app->RunWords({"/F", folder.path().c_str()}), 0);
        EXPECT_EQ(c.dialogs, dialogs);
        EXPECT_TRUE(app->boxes->shown.empty()) << app->boxes->shown.front();
        ResetCommandLineValues();
        ReleaseGlobalConfig();
    }
}

// Tools > Quick Synchronize opens the synchronize window, a window of its
// own, on what the properties dialog was given; a cancel opens none.
TEST_F(GuiStart, QuickSynchronizeFromTheToolsMenuOpensItsWindow)
{
    dir.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n");
    mkdir(dir.File("Sessions").c_str(), 0700);
    mkdir(dir.File("Sessions/Work").c_str(), 0700);
    dir.Write("Sessions/Work/box.ini", "S:\"Transfer Protocol Name\"=SFTP\nS:\"Hostname\"=127.0.0.1\n"
                                       "D:\"[SSH2] Port\"=00000001\n");
    twtest::TempDir local("quick-sync-local");
    for (int answer : {2, 1}) {
        SCOPED_TRACE(answer == 1 ? "ok" : "cancel");
        std::vector<std::string> titles, windows;
        SetSessionPropertiesRunner([&](SynchronizeConfig& c, uint8_t& quick, bool, bool, const char* title, QWidget*) {
            titles.push_back(title);
            c.profile.SetPaths(local.path().c_str(), "Work/box", "/tmp", true, 0);
            quick = 1;
            return answer;
        });
        VUnknownPointer<TestApp> app(new TestApp());
        SetApp(app);   // as the program's main does
        app->onWindow = [&] {
            app->GetMainFrame()->Action("actionToolsQuickSynchronize")->trigger();
            // Among the main window's windows, not one of its own.
            for (QWidget* widget : app->GetMainFrame()->findChildren<QWidget*>("SynchronizeFrame"))
                if (widget->isVisible() && !widget->isWindow()) {
                    windows.push_back(widget->windowTitle().toStdString());
                    widget->close();
                }
        };
        EXPECT_EQ(app->RunWords({"/F", dir.path().c_str()}), 0);
        SetApp(nullptr);
        EXPECT_EQ(titles, std::vector<std::string>{"Quick Synchronize"});
        EXPECT_EQ(windows, answer == 1 ? std::vector<std::string>{"Quick Synchronize"} : std::vector<std::string>{});
        ResetCommandLineValues();
        ReleaseGlobalConfig();
    }
    SetSessionPropertiesRunner(nullptr);
}

// A second running copy: this test program again, as a user without a
// password-database entry, so that its broadcast folder is the one the test
// gives (no home folder to derive another from) and no other test's copy
// hears it. It runs the real application on the shared configuration folder.
const uid_t kCopyUser = 54321;

void Note(const std::string& log, const std::string& line)
{
    std::ofstream(log, std::ios::app) << line << "\n";
}

TEST(RunningCopy, DISABLED_Serve)
{
    const char* role = getenv("TW_COPY_ROLE");
    const char* folder = getenv("TW_COPY_FOLDER");
    const char* messages = getenv("TW_COPY_MESSAGES");
    const char* log = getenv("TW_COPY_LOG");
    const char* change = getenv("TW_COPY_CHANGE");
    if (!role || !folder || !messages || !log || !change)
        GTEST_SKIP() << "runs only as a copy of the two-process test";
    ASSERT_EQ(0, setresgid(kCopyUser, kCopyUser, kCopyUser));
    ASSERT_EQ(0, setresuid(kCopyUser, kCopyUser, kCopyUser));
    // A home the copies' user can write, as its login would give it; the
    // test program's own is root's.
    if (const char* home = getenv("TW_COPY_HOME"))
        setenv("HOME", home, 1);
    Toolkit();
    // The copies announce in one folder: the one the start settles on too.
    SetMessagesFolderOverride(VString(messages));
    SetMessagesFolder(VString(messages));
    VUnknownPointer<TestApp> app(new TestApp());
    app->closeWindow = false;
    // The process's application, as the program's main sets it: the local
    // window reads its options through it.
    SetApp(app.Get());
    std::string logPath = log;
    bool listener = std::string(role) == "listener";
    bool bookmark = std::string(change) == "bookmark";
    bool started = false, announced = false, managing = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        MainFrame* frame = app->GetMainFrame();
        if (frame == nullptr)
            return;
        if (!started) {
            started = true;
            Note(logPath, "ready");
        }
        if (!listener) {
            if (announced)
                return;
            if (bookmark) {
                // Manage Bookmarks on the local window: the first one
                // deleted, the other opened.
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    auto* list = dialog->findChild<QTreeWidget*>("ptreeBookmarksList");
                    auto* remove = dialog->findChild<QPushButton*>("pbtnDelete");
                    auto* buttons = dialog->findChild<QDialogButtonBox*>("pbtnbox");
                    if (!list || !remove || !buttons || list->topLevelItemCount() != 2)
                        return;
                    list->setCurrentItem(list->topLevelItem(0));
                    remove->click();
                    list->setCurrentItem(list->topLevelItem(0));
                    buttons->button(QDialogButtonBox::Open)->click();
                    return;
                }
                if (!managing) {
                    frame->RefreshNow();
                    QAction* manage = frame->Action("actionFileManageBookmarks");
                    if (app->GetLocalDocument() == nullptr || !manage->isEnabled())
                        return;
                    managing = true;
                    QTimer::singleShot(0, manage, &QAction::trigger);
                    return;
                }
                if (::GetGlobalConfig()->GetList("Portage Bookmarks").GetCount() != 1)
                    return;
            } else {
                frame->OnViewToolbar();
            }
            announced = true;
            Note(logPath, "announced");
            frame->close();
            return;
        }
        auto* toolbar = frame->findChild<QToolBar*>("mainToolBar");
        bool seen = bookmark ? ::GetGlobalConfig()->GetList("Portage Bookmarks").GetCount() == 1
                             : !::GetGlobalConfig()->GetFlag("Show Toolbar") && toolbar && !toolbar->isVisible();
        if (seen) {
            Note(logPath, "changed");
            frame->close();
        }
    });
    poll.start(20);
    EXPECT_EQ(0, app->RunWords({"/F", folder}));
    SetApp(nullptr);
}

// What the announcing copy changes, and what the shared file holds after.
struct CopyChange {
    const char* name;
    const char* stored;
};
void PrintTo(const CopyChange& c, std::ostream* os) { *os << c.name; }

class RunningCopies : public ::testing::TestWithParam<CopyChange> {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run the copies as a user of their own";
        Toolkit();
        // The copies' user reaches only its own folders below.
        chmod(dir.path().c_str(), 0711);
        for (const char* sub : {"cfg", "Messages", "logs", "home"}) {
            mkdir(dir.File(sub).c_str(), 0700);
            ASSERT_EQ(0, chown(dir.File(sub).c_str(), kCopyUser, kCopyUser));
        }
        // No start dialog: the copies come straight to their windows.
        std::string global = dir.File("cfg/Global.ini");
        // Two local bookmarks, for Manage Bookmarks to change.
        std::ofstream(global) << "D:\"Show Connect Dialog\"=00000000\n"
                              << "Z:\"Portage Bookmarks\"=00000002\n /tmp\n /var\n";
        twtest::SettleWithoutPassphrase(dir.File("cfg"));
        ASSERT_EQ(0, chown(global.c_str(), kCopyUser, kCopyUser));
    }
    void TearDown() override
    {
        for (pid_t pid : copies)
            twtest::StopProcessGroup(pid, 2000);
        chmod(dir.path().c_str(), 0700);
    }
    pid_t Start(const char* role)
    {
        std::string log = dir.File(std::string("logs/") + role);
        pid_t pid = twtest::SpawnProcess({"/proc/self/exe", "--gtest_filter=RunningCopy.DISABLED_Serve",
                                          "--gtest_also_run_disabled_tests"},
                                         dir.File(std::string(role) + ".out"),
                                         {{"TW_COPY_ROLE", role},
                                          {"TW_COPY_FOLDER", dir.File("cfg")},
                                          {"TW_COPY_MESSAGES", dir.File("Messages")},
                                          {"TW_COPY_HOME", dir.File("home")},
                                          {"TW_COPY_LOG", log},
                                          {"TW_COPY_CHANGE", GetParam().name},
                                          {"QT_QPA_PLATFORM", "offscreen"}});
        copies.push_back(pid);
        return pid;
    }
    bool WaitFor(const char* role, const std::string& line)
    {
        std::string log = dir.File(std::string("logs/") + role);
        for (int i = 0; i < 3000; ++i) {
            if (twtest::ReadFileContents(log).find(line + "\n") != std::string::npos)
                return true;
            usleep(10000);
        }
        return false;
    }
    std::string Output(const char* role) { return twtest::ReadFileContents(dir.File(std::string(role) + ".out")); }

    twtest::TempDir dir;
    std::vector<pid_t> copies;
};

// A toolbar switched off, and the local bookmarks changed, in one copy: saved
// and announced, and the other copy takes the change from the file.
TEST_P(RunningCopies, AnOptionChangedInOneCopyReachesTheOther)
{
    Start("listener");
    ASSERT_TRUE(WaitFor("listener", "ready")) << Output("listener");
    Start("announcer");
    ASSERT_TRUE(WaitFor("announcer", "announced")) << Output("announcer");
    EXPECT_TRUE(WaitFor("listener", "changed")) << Output("listener");
    std::string global = twtest::ReadFileContents(dir.File("cfg/Global.ini"));
    EXPECT_NE(std::string::npos, global.find(GetParam().stored)) << global;
}

INSTANTIATE_TEST_SUITE_P(Changes, RunningCopies,
                         ::testing::Values(CopyChange{"toolbar", "D:\"Show Toolbar PRTG\"=00000000"},
                                           CopyChange{"bookmark", "Z:\"Portage Bookmarks\"=00000001\n /var\n"}),
                         twtest::NameOfCase());
