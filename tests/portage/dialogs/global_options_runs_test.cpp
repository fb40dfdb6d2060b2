// The global options dialog as both clients run it through the options
// run: what a cancel leaves, what OK keeps, the open dialog seen from
// outside, a run refused for too many open dialogs, and a reload of the
// options under the open dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/runtime/broadcast.h"
#include "foundation/runtime/qt_selector.h"
#include "portage/core/options_runs.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "portage/dialogs/config_callbacks.h"
#include "widgets/dialogs/vdialog.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// The parameter is the product number of a client, and each TEST_P runs once for either of them.
// Run() does not use it, so a derived fixture without a parameter can call it too.
class GlobalOptionsRuns : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { InstallGlobalOptionsDialog(); }
    void TearDown() override { SetOptionsDialogRunners(nullptr, nullptr); }

    Install InstallOf() const { return GetParam() == kProductTerminalClient ? kHalyardAlone : kPortageAlone; }
    // The run as the client's command makes it, `act` driving each dialog in turn.
    int Run(std::vector<std::function<void(GlobalOptionsDialog&)>> acts)
    {
        // The steps are held by a shared pointer because the timer's callback removes them as it
        // goes, one for each dialog that appears.
        auto steps = std::make_shared<std::vector<std::function<void(GlobalOptionsDialog&)>>>(std::move(acts));
        watch_ = std::make_unique<QTimer>();
        QObject::connect(watch_.get(), &QTimer::timeout, [steps] {
            auto* dialog = FindShown<GlobalOptionsDialog>();
            // The mark sits on the dialog object. A dialog opened again is a new object without it
            // and so gets the next step, while further ticks over the same dialog do nothing.
            if (!dialog || dialog->property("tw_driven").toBool() || steps->empty())
                return;
            dialog->setProperty("tw_driven", true);
            Settle();
            // The step is copied out and removed before it runs. It may process events itself, and
            // a dialog that appears meanwhile must find the following step at the front.
            auto act = steps->front();
            steps->erase(steps->begin());
            act(*dialog);
        });
        watch_->start(10);
        int result = RunGlobalOptions(*GetGlobalConfig(), nullptr, false, false);
        // The timer goes as soon as the run is over, so it cannot act on a dialog that a later
        // part of the test opens.
        watch_.reset();
        return result;
    }

    std::unique_ptr<QTimer> watch_;
};

// A fixture of its own lets the terminal client's test use TEST_F, as one suite cannot mix the two
// kinds. There is no parameter here, so InstallOf() must not be called.
class GlobalOptionsRunsTerminal : public GlobalOptionsRuns {};

// The two values the edits start from: a count of 6 and a flag that is on.
const char kStored[] = "D:\"MRU Count\"=00000006\nD:\"Show Connect Bar\"=00000001\n";

TEST_P(GlobalOptionsRuns, CancelAfterEditsLeavesTheFileAndTheValuesAndRollsTheModulesBack)
{
    GlobalOptionsBed bed(InstallOf());
    bed.folder.Put("Global.ini", kStored);
    bed.folder.Open();
    // Read after the folder was opened, so that the comparison at the end covers the dialog run
    // and the save alone.
    const std::string before = bed.folder.Read("Global.ini");
    EXPECT_EQ(Run({[](GlobalOptionsDialog& dialog) {
                  Widget<QSpinBox>(dialog, "psbRecentSessionList")->setValue(2);
                  Widget<QCheckBox>(dialog, "pchkShowConnectBar")->setChecked(false);
                  // Left: the page has written its values.
                  Select(dialog, {"General", "Configuration Paths"});
                  // The running value is already 2 while the dialog is still open. Cancel
                  // therefore has to put back the 6; it is not enough to skip a write.
                  EXPECT_EQ(GetGlobalConfig()->GetNumber("MRU Count"), 2);
                  PressCancel(dialog);
              }}),
              kOptionsCancel);
    EXPECT_EQ(Calls().begins, 1);
    EXPECT_EQ(Calls().rollBacks, 1);
    EXPECT_EQ(GetGlobalConfig()->GetNumber("MRU Count"), 6);
    EXPECT_TRUE(GetGlobalConfig()->GetFlag("Show Connect Bar"));
    // The save must succeed and still leave the file's text as it was, which shows that the
    // cancelled edits left nothing behind to write.
    EXPECT_TRUE(SaveGlobalConfig());
    EXPECT_EQ(bed.folder.Read("Global.ini"), before) << "nothing changed, nothing written";
}

TEST_P(GlobalOptionsRuns, OkKeepsTheChangedValuesForTheSave)
{
    GlobalOptionsBed bed(InstallOf());
    bed.folder.Put("Global.ini", kStored);
    bed.folder.Open();
    // This pointer is merely tested for null after the run. It must not be followed there, as the
    // dialog it points to may be gone.
    IOpenOptionsDialog* seen = nullptr;
    EXPECT_EQ(Run({[&seen](GlobalOptionsDialog& dialog) {
                  seen = GetOpenGlobalOptionsDialog();
                  Widget<QSpinBox>(dialog, "psbRecentSessionList")->setValue(3);
                  PressOk(dialog);
              }}),
              kOptionsOk);
    EXPECT_TRUE(seen) << "the open dialog is reachable while it runs";
    EXPECT_FALSE(GetOpenGlobalOptionsDialog()) << "and not after";
    EXPECT_EQ(Calls().rollBacks, 0);
    ASSERT_TRUE(SaveGlobalConfig());
    std::string file = bed.folder.Read("Global.ini");
    EXPECT_NE(file.find("D:\"MRU Count\"=00000003"), std::string::npos) << file;
    // The untouched flag is looked for as well: saving the new count must not lose the values
    // beside it.
    EXPECT_NE(file.find("D:\"Show Connect Bar\"=00000001"), std::string::npos) << file;
}

TEST_P(GlobalOptionsRuns, AChangeByAnotherProgramReloadsAndReopensTheDialog)
{
    GlobalOptionsBed bed(InstallOf());
    bed.folder.Put("Global.ini", kStored);
    bed.folder.Open();
    // Set up before the run, because the warning is a modal box: without something to press Ok the
    // run would wait on it.
    MessageBoxWatch warning(QMessageBox::Ok);
    int reopenedWith = -1;
    GlobalOptionsDialog* first = nullptr;
    EXPECT_EQ(Run({[&](GlobalOptionsDialog& dialog) {
                       first = &dialog;
                       // Three numbers tell the outcomes apart: 6 was stored, 1 is the unsaved
                       // edit and 8 comes from the other program. Finding 8 in the reopened dialog
                       // means that the edit was dropped and the file read again.
                       Widget<QSpinBox>(dialog, "psbRecentSessionList")->setValue(1);
                       // The other program saved, then said so.
                       bed.folder.Put("Global.ini", "D:\"MRU Count\"=00000008\n");
                       // The file is replaced before the notice is given, since the reload reads
                       // what is in the folder at that time.
                       NotifyGlobalSettingsChanged();
                   },
                   [&](GlobalOptionsDialog& dialog) {
                       reopenedWith = Widget<QSpinBox>(dialog, "psbRecentSessionList")->value();
                       PressCancel(dialog);
                   }}),
              kOptionsCancel);
    ASSERT_TRUE(warning.seen().shown);
    EXPECT_EQ(warning.seen().code, kMsgGlobalSettingsChangedOutside);
    EXPECT_EQ(BoxText(warning.seen()),
              "The global settings were changed outside of this dialog.\nThe current settings will be reloaded and "
              "any unsaved changes will be lost.");
    // The first dialog is compared by address alone and not used, for a second one has taken its
    // place by now.
    EXPECT_EQ(warning.seen().parent, static_cast<QWidget*>(first)) << "over the open dialog";
    EXPECT_EQ(reopenedWith, 8) << "the dialog opens again on the other program's value";
    EXPECT_EQ(GetGlobalConfig()->GetNumber("MRU Count"), 8);
    EXPECT_EQ(Calls().rollBacks, 1) << "only the final cancel rolls back";
}

// The terminal client says whether its TFTP server runs; only then does a
// changed TFTP setting end the run with the restart warning.
TEST_F(GlobalOptionsRunsTerminal, ARunningTftpServerMakesAChangeWarnAfterOk)
{
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        GlobalOptionsBed bed(kHalyardAlone);
        // The last argument says whether the server runs. It has to be set before the dialog
        // opens, and the call without it after the run keeps the state from reaching the next
        // pass.
        SetTerminalOptionsDialogState(false, false, true, running);
        MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_EQ(Run({[](GlobalOptionsDialog& dialog) {
                      Select(dialog, {"Terminal", "TFTP Server"});
                      // The port is changed in both passes, so the running state is the one thing
                      // that can make the results differ.
                      Type(Widget<QLineEdit>(dialog, "peditTftpServerPort"), "1069");
                      PressOk(dialog);
                  }}),
                  kOptionsOk);
        // Lets events still waiting be handled before the boxes are counted; the second pass has
        // to show that no warning came at all.
        Settle();
        SetTerminalOptionsDialogState(false, false, true);
        std::vector<uint32_t> codes;
        for (const SeenBox& box : watch.all())
            codes.push_back(box.code);
        // The whole list is compared, so a second box, or any box while the server is stopped,
        // fails the test as well.
        EXPECT_EQ(codes, running ? std::vector<uint32_t>{0x6138004Du} : std::vector<uint32_t>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, GlobalOptionsRuns, ::testing::Values(kProductFileClient, kProductTerminalClient),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives readable test names instead of an index. googletest wants
                             // these names unique and made of letters, digits and underscores.
                             return info.param == kProductFileClient ? std::string("Portage")
                                                                     : std::string("Halyard");
                         });

// Opens nested modal dialogs until `depth` are open, then runs `inner`.
void NestDialogs(int depth, std::function<void()> inner)
{
    // The depth is read anew on each call, which is what ends the recursion. For a depth of 2 from
    // none open, the first two calls each open a dialog and the third runs inner.
    if (VDialog::ModalDepth() >= depth) {
        inner();
        return;
    }
    VDialog dialog;
    // The next level has to start inside this dialog's modal loop, so it is queued before DoModal.
    // Each dialog is ended after the deeper call returns, so they close from the innermost
    // outwards.
    Later([depth, inner, &dialog] {
        NestDialogs(depth, inner);
        dialog.EndDialog(2);
    });
    dialog.DoModal();
}

TEST(GlobalOptionsRun, WithTooManyDialogsOpenTheRunIsACancelThatShowsNothing)
{
    InstallGlobalOptionsDialog();
    GlobalOptionsBed bed;
    int result = 0;
    bool shown = false;
    QTimer spy;
    // With an interval of 0 the spy looks whenever the event loop is idle. The flag stays set once
    // a dialog was seen, so one that came and went is noticed too.
    QObject::connect(&spy, &QTimer::timeout, [&shown] { shown = shown || FindShown<GlobalOptionsDialog>(); });
    spy.start(0);
    // The run is started with the limit already reached. It has to return at once, as no step is
    // queued here that would close an options dialog.
    NestDialogs(VDialog::kMaxModalDepth, [&] { result = RunGlobalOptions(*GetGlobalConfig(), nullptr, false, false); });
    EXPECT_EQ(result, kOptionsCancel);
    EXPECT_FALSE(shown);
    // The roll back still happens although nothing was shown, so a caller can handle a refused run
    // just like a cancelled one.
    EXPECT_EQ(Calls().rollBacks, 1) << "treated as Cancel";
    SetOptionsDialogRunners(nullptr, nullptr);
}

}  // namespace

namespace {

TEST(GlobalOptionsRun, HalyardBesidePortageStoresAnOptionsPageChangeThatPortageReads)
{
    InstallGlobalOptionsDialog();
    GlobalOptionsBed bed(kBothClients, true);
    // Queued first, because RunGlobalOptions blocks. The step selects the page before it looks up
    // that page's fields, and its OK is what lets the run return.
    Later([] {
        auto* dialog = FindShown<GlobalOptionsDialog>();
        ASSERT_TRUE(dialog);
        Settle();
        Select(*dialog, {"File Transfer", "Options"});
        Widget<QLineEdit>(*dialog, "peditAnonymousPassword")->setText("anon@example.org");
        Widget<QSpinBox>(*dialog, "pspinMaximumParallelTransfers")->setValue(3);
        PressOk(*dialog);
    });
    ASSERT_EQ(RunGlobalOptions(*GetGlobalConfig(), nullptr, false, false), kOptionsOk);
    // OK leaves the changes in the running config; this save puts them into the folder, where the
    // read for the other client has to find them.
    ASSERT_TRUE(SaveGlobalConfig());
    // Portage reads the shared file anew.
    auto portage = bed.ReadBack(kProductFileClient);
    EXPECT_EQ(std::string(portage->GetText("Anonymous Password").GetString()), "anon@example.org");
    EXPECT_EQ(portage->GetNumber("Maximum Parallel Transfers"), 3);
    SetOptionsDialogRunners(nullptr, nullptr);
}

}  // namespace

namespace {

// Another running Portage: it saved its options, then says so.
TEST(GlobalOptionsRun, DISABLED_AnotherProgramSavesAndSaysSo)
{
    const char* folder = getenv("TWGO_MESSAGES");
    const char* ini = getenv("TWGO_GLOBAL_INI");
    // The disabled test is meant to be started by the broadcast test below, which sets both
    // variables. Started by hand without them it fails here, before any file is touched.
    ASSERT_TRUE(folder && ini);
    FILE* file = fopen(ini, "w");
    ASSERT_TRUE(file);
    fputs("D:\"MRU Count\"=00000008\n", file);
    // The file is closed before the message goes out, so a receiver that reloads at once finds the
    // whole text.
    fclose(file);
    struct Sender : VBroadcastSink {
        void OnBroadcast(uint32_t, bool, IPacket*) override {}
    } sender;
    // The folder and the name match those the Listener is set up with; the two processes meet
    // through that folder.
    sender.Init(GetQtSelector(), folder, "Portage", VString());
    EXPECT_TRUE(sender.Broadcast(kBroadcastGlobalConfigChanged, false, false, nullptr));
    // A receiver trusts a sender whose socket is still there: stay until
    // told, as a running program would.
    const char* hold = getenv("TWGO_HOLD");
    // The wait ends when the hold file is removed or after 1000 rounds of 10 ms, about 10 seconds.
    // Without the variable there is no wait at all.
    for (int i = 0; hold && access(hold, F_OK) == 0 && i < 1000; ++i)
        usleep(10000);
}

// This program, as its start-up sets it up: a change another instance
// announces reloads the options under an open dialog.
class Listener : public VBroadcastSink {
public:
    explicit Listener(const std::string& folder) { Init(GetQtSelector(), folder.c_str(), "Portage", VString()); }
    void OnBroadcast(uint32_t id, bool, IPacket*) override
    {
        // Other broadcasts are ignored. The notice runs in the listening process, which is the one
        // with the open dialog.
        if (id == kBroadcastGlobalConfigChanged)
            NotifyGlobalSettingsChanged();
    }
};

TEST(GlobalOptionsRun, ABroadcastFromAnotherProcessReloadsTheOptionsUnderTheOpenDialog)
{
    InstallGlobalOptionsDialog();
    GlobalOptionsBed bed;
    bed.folder.Put("Global.ini", "D:\"MRU Count\"=00000006\n");
    bed.folder.Open();
    TempDir messages("global_options_messages");
    // The programs' sockets live only in a folder no one else can change.
    chmod(messages.path().c_str(), 0700);
    // Created after the folder's mode is set, as its socket is placed there, and before the child
    // starts, so that there is a receiver for the message.
    Listener listener(messages.path());
    ASSERT_FALSE(listener.GetSocketPath().IsEmpty());
    MessageBoxWatch warning(QMessageBox::Ok);
    char self[4096] = {};
    // readlink writes no terminating zero. The buffer is zeroed and one byte is held back, so the
    // path always ends properly; the child is started from this same program.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    int reopenedWith = -1;
    int runs = 0;
    pid_t child = -1;
    // The file has to exist before the child starts, because the child stays for just as long as
    // it finds it.
    const std::string hold = messages.Write("hold", "");
    auto drive = std::make_shared<QTimer>();
    QObject::connect(drive.get(), &QTimer::timeout, [&] {
        auto* dialog = FindShown<GlobalOptionsDialog>();
        if (!dialog || dialog->property("tw_driven").toBool())
            return;
        dialog->setProperty("tw_driven", true);
        Settle();
        // The first dialog makes an unsaved edit and starts the other process. The second is the
        // one opened again after the reload: it records the value, lets the child go and cancels,
        // which ends the run.
        if (++runs == 1) {
            Widget<QSpinBox>(*dialog, "psbRecentSessionList")->setValue(1);
            // The filter picks the disabled test above, which needs the extra switch to run at
            // all. Its output goes to a log that is printed if the child fails.
            child = SpawnProcess({self, "--gtest_filter=GlobalOptionsRun.DISABLED_AnotherProgramSavesAndSaysSo",
                                  "--gtest_also_run_disabled_tests"},
                                 messages.File("child.log"),
                                 {{"TWGO_MESSAGES", messages.path()},
                                  {"TWGO_GLOBAL_INI", bed.folder.Path() + "/Global.ini"},
                                  {"TWGO_HOLD", hold}, {"QT_QPA_PLATFORM", "offscreen"}});
            EXPECT_GT(child, 0);
        } else {
            reopenedWith = Widget<QSpinBox>(*dialog, "psbRecentSessionList")->value();
            remove(hold.c_str());
            PressCancel(*dialog);
        }
    });
    drive->start(10);
    EXPECT_EQ(RunGlobalOptions(*GetGlobalConfig(), nullptr, false, false), kOptionsCancel);
    // Removes the hold file once more in case no second dialog came; if it is gone already, the
    // call just fails without effect.
    remove(hold.c_str());
    // The limit of 15 seconds is longer than the child's own wait of about 10, so a child that was
    // never told to go can still end by itself.
    EXPECT_EQ(WaitForExit(child, 15000), 0) << ReadFileContents(messages.File("child.log"));
    // Two dialogs exactly: the first one and its reopening. A third would mean that one change was
    // announced or handled twice.
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(warning.seen().shown);
    EXPECT_EQ(warning.seen().code, kMsgGlobalSettingsChangedOutside);
    EXPECT_EQ(reopenedWith, 8) << "the other process's value";
    SetOptionsDialogRunners(nullptr, nullptr);
}

}  // namespace
