// The synchronize session properties against sshd: OK checks the pair
// (the local folder made, the remote one made through the progress dialog)
// and points at the edit to correct; the names, the direction list, the
// two path sets and the remote Browse.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "../../config/model/config_folder.h"
#include "../../engine/sshd_site.h"
#include "../../options/screenshot_support.h"
#include "config/model/filter_config.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "engine/base/engine_status.h"
#include "portage/synchronize/synchronize_session_properties.h"
#include "support/temp_dir.h"
#include "widgets/remote/remote_folder_tree.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::PumpUntil;

// Runs the synchronize session properties dialog against a live sshd, with sessions, filters and
// profiles kept in a temporary configuration folder. The fixture stores the session "Work/sshd",
// and Open builds a profile and a dialog over it; the tests then fill in the edits, press OK and
// read the result back from the shared configuration object or from the store. Windows that open
// on the way are answered by watches, which have to exist before the click that opens the window.
// Filter dialogs and offered paths can also be replaced through global hooks, which the tests
// clear again.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// As the fixture's first member it makes twtest::App() run before the other members are
// constructed.
struct WidgetsFirst {
    WidgetsFirst() { twtest::App(); }
};

// Holds what must outlive a single dialog: the configuration the dialog edits, the quick flag it
// writes through a pointer, and the paths it may be offered. A test can open several dialogs in
// turn, with one alive at a time between calls of Open.
class SessionPropertiesTest : public ::testing::Test {
protected:
    WidgetsFirst widgets_;
    void SetUp() override
    {
        // The factory goes in before anything is saved, so that the session below lands in the
        // temporary folder.
        previous_ = SetIniFileStoreFactory(&config_.Factory());
        scope_.App().configurationFolder = config_.Path();
        if (!site_.Start())
            TW_SKIP_WITHOUT_PEER(site_.why());
        // Opens the folder to every account, so the remote side can make folders in it whichever
        // user the server session runs as.
        chmod(dir_.path().c_str(), 0777);
        VUnknownPointer<SessionConfig> session = site_.NewSessionConfig("SFTP");
        // This path is the key under which the dialog finds the session again when a test types
        // "Work/sshd".
        session->SetSessionPath("Work/sshd");
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        ASSERT_TRUE(database.SaveSession(*session));
    }
    void TearDown() override
    {
        // The dialog goes first, while the store factory and the server are still in place. The
        // wait after it has a condition that never holds, so it just handles pending events for
        // its full time. gtest calls TearDown after a skipped SetUp too; dialog_ is then null and
        // the reset does nothing.
        dialog_.reset();
        PumpUntil([] { return false; }, 100);
        SetIniFileStoreFactory(previous_);
    }
    // A session of the given direction, shown in a fresh dialog.
    SynchronizeSessionPropertiesDialog* Open(int direction, bool newSession = false, bool editing = false,
                                             const char* name = "QuickSync")
    {
        // Drops the old dialog before its configuration object is replaced.
        dialog_.reset();
        config_object_ = VUnknownPointer<SynchronizeConfig>(new SynchronizeConfig(name));
        config_object_->SetName(name);
        config_object_->profile.EnsureTask();
        // The profile's own paths differ from whatever the tests type or offer, so an edit's text
        // tells which source filled it.
        config_object_->profile.SetPaths(dir_.File("old-local").c_str(), "Work/sshd", dir_.File("old-remote").c_str(),
                                         true, direction);
        // Receives the address of quick_, so a click in the dialog can be read back from the
        // fixture. offered_ is null unless the test set it before this call.
        dialog_.reset(new SynchronizeSessionPropertiesDialog(config_object_, &quick_, newSession, editing, nullptr,
                                                             nullptr, offered_));
        dialog_->show();
        dialog_->activateWindow();
        PumpUntil([] { return false; }, 20);
        return dialog_.get();
    }
    // Reports a missing child by name, which tells a renamed widget apart from a wrong value.
    template <class T>
    T* Child(const char* name)
    {
        T* child = dialog_->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // setText replaces the whole text and emits textChanged but not textEdited, unlike real key
    // strokes.
    void Type(const char* edit, const std::string& text) { Child<QLineEdit>(edit)->setText(text.c_str()); }
    // Quick and Add start from the offered paths, here none.
    void TypePair(const std::string& local, const std::string& remote)
    {
        // OK checks the pair before it accepts, so a test that is about something else still has
        // to supply a usable one.
        Type("peditLocalPath", local);
        Type("peditSessionPath", "Work/sshd");
        Type("peditRemotePath", remote);
    }
    std::string Text(const char* edit) { return Child<QLineEdit>(edit)->text().toStdString(); }
    std::string Focused() { return dialog_->focusWidget() ? dialog_->focusWidget()->objectName().toStdString() : ""; }
    // Goes through the real button, so the dialog's own checks run. Set up the message box and
    // modal watches before calling it.
    void ClickOk() { Child<QDialogButtonBox>("pbtnbox")->button(QDialogButtonBox::Ok)->click(); }
    // Asks for both conditions: a dialog that is still open and one closed by rejection each count
    // as not accepted.
    bool Accepted() { return !dialog_->isVisible() && dialog_->result() == QDialog::Accepted; }
    // Stores a profile with nothing but a name and an empty task, enough to make that name taken.
    void StoreSession(const char* name)
    {
        VUnknownPointer<SynchronizeConfig> stored(new SynchronizeConfig(name));
        stored->SetName(name);
        stored->profile.EnsureTask();
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        database.SaveSynchronizeProfile(*stored);
    }

    twtest::EngineAppScope scope_;
    twtest::ConfigFolder config_;
    VIniFileStoreFactory* previous_ = nullptr;
    // Built from scope_, so it has to stay declared after it.
    twtest::SshdSite site_{scope_};
    twtest::TempDir dir_{"sync-properties"};
    VUnknownPointer<SynchronizeConfig> config_object_;
    VUnknownPointer<SynchronizePrePopulateInfo> offered_;
    std::unique_ptr<SynchronizeSessionPropertiesDialog> dialog_;
    // 1 for a quick synchronize, 0 when the session is kept in the database under a name. The
    // dialog changes it when the save check box is clicked.
    uint8_t quick_ = 1;
};

TEST_F(SessionPropertiesTest, OkChecksThePairAndFocusesTheEditToCorrect)
{
    // message and says describe two kinds of box. With 0 and null, as for the cancelled
    // connection, no box may appear at all.
    struct Case {
        const char* name;
        std::string local, session, remote;
        bool cancelConnection;
        bool accepted;
        uint32_t message;   // 0: no coded message box
        const char* focus;
        const char* says = nullptr;   // a box without a code, holding this text
    };
    // The refused cases never make their remote folder, so three of them can share r0. The
    // accepted case has paths of its own, with two missing levels on either side to be made.
    const Case cases[] = {
        {"an empty local path", "", "Work/sshd", dir_.File("r0"), false, false, kEmptyLocalPath, "peditLocalPath"},
        {"an unknown session", dir_.File("l0"), "Work/none", dir_.File("r0"), false, false, 0, "peditSessionPath",
         "There is no saved session \"Work/none\""},
        {"an empty session", dir_.File("l0"), "", dir_.File("r0"), false, false, 0, "peditSessionPath",
         "No session is chosen"},
        {"a cancelled connection", dir_.File("l2"), "Work/sshd", dir_.File("r2"), true, false, 0,
         "peditRemotePath"},
        {"both folders missing", dir_.File("l1/deep"), "Work/sshd", dir_.File("r1/deeper"), false, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(0);
        Type("peditLocalPath", c.local);
        Type("peditSessionPath", c.session);
        Type("peditRemotePath", c.remote);
        twtest::MessageBoxWatch boxes;
        std::unique_ptr<twtest::ModalWatch> cancel;
        // The watch exists only for this case; in the others the progress dialog is left to finish
        // by itself.
        if (c.cancelConnection)
            cancel.reset(new twtest::ModalWatch([](QDialog* progress) {
                if (auto* box = progress->findChild<QDialogButtonBox*>("pbtnbox"))
                    box->button(QDialogButtonBox::Cancel)->click();
            }));
        ClickOk();
        // Lets events queued by the click run before the state is read.
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(Accepted(), c.accepted);
        // For the unknown session the code is 0 but a text is expected, so a box must be shown;
        // for the cancelled connection both are absent and it must not be.
        EXPECT_EQ(boxes.seen().shown, c.message != 0 || c.says != nullptr);
        EXPECT_EQ(boxes.seen().code, c.message);
        if (c.says) {
            EXPECT_TRUE(boxes.seen().text.contains(QString::fromUtf8(c.says))) << boxes.seen().text.toStdString();
        }
        if (!c.accepted) {
            EXPECT_EQ(Focused(), c.focus);
            // A refusal must leave nothing behind on the remote side.
            EXPECT_FALSE(IsFolder(c.remote));
            continue;
        }
        EXPECT_TRUE(IsFolder(c.local));
        EXPECT_TRUE(IsFolder(c.remote));
        VString local, session, remote;
        bool recurse = false;
        // Starts from a value outside the list of directions; here it only receives the output, as
        // do the other locals.
        int direction = -1;
        config_object_->profile.GetPaths(local, session, remote, recurse, direction);
        // Shows that the typed paths replaced old-local and old-remote in the profile.
        EXPECT_EQ(local, c.local.c_str());
        EXPECT_EQ(session, "Work/sshd");
        EXPECT_EQ(remote, c.remote.c_str());
        EXPECT_EQ(config_object_->GetName(), "QuickSync");
    }
    // A cancelled connection gave up its operation; the check made a new one.
    EXPECT_TRUE(dialog_->Cache().operation);
}

TEST_F(SessionPropertiesTest, MasterBothIsListedOnlyWhenTheSessionUsesIt)
{
    // Directions 0 to 4 show five entries. Only a profile that already has direction 5 gets the
    // sixth, so the entry in use can still be displayed.
    for (int direction = 0; direction <= 5; ++direction) {
        SCOPED_TRACE(GetSynchronizeDirectionName(direction));
        Open(direction);
        auto* combo = Child<QComboBox>("pcomboDirection");
        EXPECT_EQ(combo->count(), direction == 5 ? 6 : 5);
        EXPECT_EQ(combo->currentText().toStdString(), GetSynchronizeDirectionName(direction));
    }
    // The chosen entry reaches the profile's first task.
    Open(0);
    // The remote folder is the temporary directory itself, which exists, so OK has nothing to make
    // there.
    TypePair(dir_.File("direction-local"), dir_.path());
    Child<QComboBox>("pcomboDirection")->setCurrentIndex(4);
    ClickOk();
    ASSERT_TRUE(Accepted());
    // Index 4 is not stored as a number: it becomes task type 1 together with the masterOverwrites
    // flag.
    const SynchronizeTask& task = config_object_->profile.tasks[0];
    EXPECT_EQ(task.type, 1);
    EXPECT_TRUE(task.masterOverwrites);
}

TEST_F(SessionPropertiesTest, DatabaseNamesAreCheckedAndMadeUnique)
{
    // Both names have to be taken before the cases run, since the numbering in the last column
    // depends on them.
    StoreSession("QuickSync");
    StoreSession("other");
    struct Case {
        const char* name;
        bool newSession, editing;
        const char* opening;
        const char* typed;
        bool accepted;
        const char* warning;   // start of the warning's text
        const char* stored;
    };
    // A name already taken gets a number: QuickSync typed for a new session ends as "QuickSync
    // (1)". When editing, the session's own name is no clash, so other stays other, while mine
    // renamed to other ends as "other (1)". The stored column is not read for refused names.
    const Case cases[] = {
        {"empty", true, false, "QuickSync", "", false, "Empty session name.", ""},
        {"with a slash", true, false, "QuickSync", "a/b", false, "Invalid session name.", ""},
        {"dot-dot", false, true, "x", "..", false, "Invalid session name.", ""},
        {"Add over an existing name", true, false, "QuickSync", "QuickSync", true, nullptr, "QuickSync (1)"},
        {"Edit keeping its name", false, true, "other", "other", true, nullptr, "other"},
        {"Edit onto another's name", false, true, "mine", "other", true, nullptr, "other (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be 0 before Open: a quick synchronize has its name edit disabled and would not test
        // the typed name.
        quick_ = 0;
        Open(0, c.newSession, c.editing, c.opening);
        Type("peditSyncSessionName", c.typed);
        TypePair(dir_.File("names-local"), dir_.path());
        twtest::MessageBoxWatch boxes;
        ClickOk();
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(Accepted(), c.accepted);
        if (c.warning) {
            EXPECT_TRUE(boxes.seen().text.startsWith(c.warning)) << boxes.seen().text.toStdString();
            EXPECT_EQ(Focused(), "peditSyncSessionName");
            // A refused name must not have reached the configuration, which still has the one it
            // was opened with.
            EXPECT_EQ(config_object_->GetName(), c.opening);
        } else {
            // The clash is settled without asking; the number is added and no box appears.
            EXPECT_FALSE(boxes.seen().shown);
            EXPECT_EQ(config_object_->GetName(), c.stored);
        }
    }
}

TEST_F(SessionPropertiesTest, SaveCheckAndPreviousSettingsSwitchWhatTheEditsShow)
{
    offered_ = VUnknownPointer<SynchronizePrePopulateInfo>(new SynchronizePrePopulateInfo);
    // Only the local path is offered, so the session edit is expected to be empty rather than
    // filled from the profile.
    offered_->localPath = "/offered/local";
    // Has to be off before the dialog opens, or the profile's paths would be shown instead of the
    // offered ones.
    scope_.Global().SetNumber("Use Previous QuickSync Settings", 0);
    quick_ = 1;
    Open(2);
    EXPECT_EQ(Text("peditLocalPath"), "/offered/local");
    EXPECT_EQ(Text("peditSessionPath"), "");
    EXPECT_FALSE(Child<QLineEdit>("peditSyncSessionName")->isEnabled());
    Type("peditRemotePath", "/typed");
    // Switches to the profile's own paths. The text typed just before has to survive in the other
    // set.
    Child<QCheckBox>("pchkUsePreviousSettings")->click();
    EXPECT_EQ(Text("peditLocalPath"), dir_.File("old-local"));
    EXPECT_EQ(Text("peditSessionPath"), "Work/sshd");
    Child<QCheckBox>("pchkUsePreviousSettings")->click();
    EXPECT_EQ(Text("peditLocalPath"), "/offered/local");
    // Switching back restores what was typed, not the paths as first offered: each set keeps its
    // edits while the other is shown.
    EXPECT_EQ(Text("peditRemotePath"), "/typed");

    // Saving to the database empties "QuickSync" and enables the name.
    EXPECT_EQ(Text("peditSyncSessionName"), "QuickSync");
    Child<QCheckBox>("pchkSaveSessionToDB")->click();
    EXPECT_EQ(quick_, 0);
    EXPECT_EQ(Text("peditSyncSessionName"), "");
    EXPECT_TRUE(Child<QLineEdit>("peditSyncSessionName")->isEnabled());
    Type("peditSyncSessionName", "kept");
    // Turning the option off again sets the flag back to 1 but leaves the typed name alone;
    // QuickSync does not return.
    Child<QCheckBox>("pchkSaveSessionToDB")->click();
    EXPECT_EQ(quick_, 1);
    EXPECT_EQ(Text("peditSyncSessionName"), "kept");

    // Edit shows the stored paths and offers neither check box.
    quick_ = 0;
    // offered_ is still set here, so this also shows that editing a stored session prefers the
    // profile's paths to the offered ones.
    Open(0, false, true, "stored");
    EXPECT_EQ(Text("peditLocalPath"), dir_.File("old-local"));
    EXPECT_FALSE(Child<QCheckBox>("pchkUsePreviousSettings")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("pchkSaveSessionToDB")->isEnabled());
}

TEST_F(SessionPropertiesTest, FilterListOffersTheStoredFiltersAndStoresTheChoice)
{
    {
        // The filters are saved before a dialog is built, so that its list can include them.
        VProfileStore store(nullptr);
        for (const char* name : {"alpha", "beta"}) {
            VUnknownPointer<FilterConfig> filter(new FilterConfig(name));
            ASSERT_TRUE(filter->Save(*store.GetRootKey(), true));
        }
    }
    struct Case {
        const char* name;
        const char* stored;    // the profile's filter when opened
        int choose;            // -1: keep; else the entry activated before OK
        const char* current;   // the entry shown after that
        bool editEnabled;
        const char* saved;
    };
    // The entries are <None>, alpha, beta and New..., at index 0 to 3. A profile naming the filter
    // gone, which is not stored, falls back to <None> and saves an empty name; choosing index 3
    // and cancelling leaves New... selected, and that is saved as empty too.
    const Case cases[] = {
        {"a stored filter selected", "beta", -1, "beta", true, "beta"},
        {"a filter no longer stored", "gone", -1, "<None>", false, ""},
        {"New... cancelled stays selected", "alpha", 3, "New...", false, ""},
        {"another filter chosen", "", 1, "alpha", true, "alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(0);
        // Open has already built a dialog from a profile without this filter, so a second one is
        // constructed after the name is set. The new dialog exists before reset destroys the
        // first.
        config_object_->profile.filter = c.stored;
        dialog_.reset(new SynchronizeSessionPropertiesDialog(config_object_, &quick_, false, false, nullptr, nullptr));
        dialog_->show();
        auto* combo = Child<QComboBox>("pcomboFilter");
        ASSERT_EQ(combo->count(), 4);
        EXPECT_EQ(combo->itemText(0), "<None>");
        EXPECT_EQ(combo->itemText(3), "New...");
        if (c.choose >= 0) {
            // New... opens the filter window: cancelled.
            twtest::ModalWatch cancel([](QDialog* d) { d->reject(); });
            // Setting the index from code does not emit activated, which QComboBox keeps for the
            // user's choice, so the signal is sent by hand.
            combo->setCurrentIndex(c.choose);
            emit combo->activated(c.choose);
        }
        EXPECT_EQ(combo->currentText().toStdString(), c.current);
        // Edit makes sense only for a real filter, so it is off for both <None> and New....
        EXPECT_EQ(Child<QPushButton>("pbtnEditFilter")->isEnabled(), c.editEnabled);
        TypePair(dir_.File("filter-local"), dir_.path());
        ClickOk();
        ASSERT_TRUE(Accepted());
        EXPECT_EQ(config_object_->profile.filter, c.saved);
    }
    // OK keeps the state of "Use previous settings" in the global settings.
    EXPECT_EQ(scope_.Global().GetNumber("Use Previous QuickSync Settings"), 0);
    Open(0);
    // Checking the box brings in old-local and old-remote from the profile, a complete pair, so
    // nothing needs typing before OK.
    Child<QCheckBox>("pchkUsePreviousSettings")->click();
    ClickOk();
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(scope_.Global().GetNumber("Use Previous QuickSync Settings"), 1);
}

// New... and Edit go through the filter properties runner: what it stored
// is listed and selected, under the name it left; Cancel leaves the list.
TEST_F(SessionPropertiesTest, TheFilterPropertiesRunnerStoresAndTheListFollows)
{
    {
        VProfileStore store(nullptr);
        VUnknownPointer<FilterConfig> filter(new FilterConfig("alpha"));
        ASSERT_TRUE(filter->Save(*store.GetRootKey(), true));
    }
    // Copies what the runner was given, so the arguments can be checked after the dialog has gone
    // on.
    struct Call {
        std::string name;
        bool isNew;
        QWidget* parent;
    };
    std::vector<Call> calls;
    const char* rename = "gamma";
    bool answer = true;
    // Captures by reference: changing rename or answer later in the test changes what the next
    // call does, without installing another runner.
    SetFilterPropertiesRunner([&](FilterConfig* filter, bool isNew, QWidget* parent) {
        calls.push_back({filter->GetName().GetString(), isNew, parent});
        if (!answer)
            return false;
        // Renames before saving, so the list can only be right if it takes the name from the
        // filter after the call and not the one it passed in.
        filter->SetName(rename);
        VProfileStore store(nullptr);
        return filter->Save(*store.GetRootKey(), true);
    });
    Open(0);
    auto* combo = Child<QComboBox>("pcomboFilter");
    ASSERT_EQ(combo->count(), 3);   // <None>, alpha, New...
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    ASSERT_EQ(calls.size(), 1u);
    // A new filter arrives with the proposed name New, before the runner renames it.
    EXPECT_EQ(calls[0].name, "New");
    EXPECT_TRUE(calls[0].isNew);
    EXPECT_EQ(calls[0].parent, dialog_.get());
    // From three entries to four: <None>, alpha, gamma, New....
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentText().toStdString(), "gamma");
    EXPECT_TRUE(Child<QPushButton>("pbtnEditFilter")->isEnabled());

    // Edit of the selected filter, renamed by the dialog: the new name stays selected.
    rename = "gamma2";
    // The filter is passed under its present name with isNew false; the list then has to select
    // gamma2, which did not exist before the click.
    Child<QPushButton>("pbtnEditFilter")->click();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "gamma");
    EXPECT_FALSE(calls[1].isNew);
    EXPECT_EQ(combo->currentText().toStdString(), "gamma2");

    // Cancelled: nothing stored, the list as it was.
    answer = false;
    // Taken just before the cancelled call; New... is the last entry, hence before - 1.
    int before = combo->count();
    combo->setCurrentIndex(before - 1);
    emit combo->activated(before - 1);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(combo->count(), before);
    EXPECT_EQ(combo->currentText().toStdString(), "New...");
    // The runner refers to local variables of this test, so it is removed before they go out of
    // scope.
    SetFilterPropertiesRunner(nullptr);
}

// Without a runner of its own, New... opens the library's filter window;
// what it stores is listed and selected.
TEST_F(SessionPropertiesTest, NewFilterRunsTheFilterWindow)
{
    SetFilterPropertiesRunner(nullptr);
    // Set up before the window can open: it fills in the form and presses OK while the combo box's
    // handler is still waiting for it.
    twtest::ModalWatch watch([](QDialog* d) {
        ASSERT_EQ(d->objectName().toStdString(), "FilterPropertiesDialog");
        auto* name = d->findChild<QLineEdit*>("peditFilterNameEdit");
        // The edit may already hold a proposed name, and key clicks would add to it.
        name->clear();
        QTest::keyClicks(name, "Objects");
        auto* criterion = d->findChild<QLineEdit*>("peditAddFilterCriteria");
        QTest::keyClicks(criterion, "*.o");
        // The criterion counts only once Add has moved it from the edit to the list, so this comes
        // before OK.
        QTest::mouseClick(d->findChild<QPushButton*>("pbtnAdd"), Qt::LeftButton);
        d->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    Open(0);
    auto* combo = Child<QComboBox>("pcomboFilter");
    const int last = combo->count() - 1;
    combo->setCurrentIndex(last);
    emit combo->activated(last);
    EXPECT_EQ(combo->currentText().toStdString(), "Objects");
    // Reads the filter back through a store of its own, which proves it was saved and not merely
    // listed.
    VProfileStore store(nullptr);
    VUnknownPointer<FilterConfig> stored(LoadFilterConfig(*store.GetRootKey(), "Objects"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetCriteria().GetCount(), 1u);
    EXPECT_EQ(std::string(stored->GetCriteria()[0].GetString()), "*.o");
}

// Opened without paths of its own, the dialog offers the application's.
TEST_F(SessionPropertiesTest, ThePathSourceFillsTheEditsOfAQuickSynchronize)
{
    scope_.Global().SetNumber("Use Previous QuickSync Settings", 0);
    // The three paths are distinct and none comes from the profile, so the edits show exactly
    // which value went where.
    SetSynchronizePathSource([] {
        VUnknownPointer<SynchronizePrePopulateInfo> paths(new SynchronizePrePopulateInfo);
        paths->localPath = "/from/local/window";
        paths->sessionPath = "Work/sshd";
        paths->remotePath = "/from/session/window";
        return paths;
    });
    quick_ = 1;
    Open(0);
    // The edits were filled while the dialog opened, so the source can be cleared before they are
    // checked and does not leak into later tests.
    SetSynchronizePathSource(nullptr);
    EXPECT_EQ(Text("peditLocalPath"), "/from/local/window");
    EXPECT_EQ(Text("peditSessionPath"), "Work/sshd");
    EXPECT_EQ(Text("peditRemotePath"), "/from/session/window");
}

TEST_F(SessionPropertiesTest, RemoteBrowseFillsThePath)
{
    // Two folders, so that picking beta takes a real selection among siblings.
    mkdir(dir_.File("alpha").c_str(), 0755);
    mkdir(dir_.File("beta").c_str(), 0755);
    Open(0);
    TypePair(dir_.File("browse-local"), dir_.path());
    bool chose = false;
    // Runs while the Browse click is still waiting on its modal dialog. Every way out has to close
    // that dialog, or the click would not return; that is why the failing branches reject it.
    twtest::ModalWatch watch([&](QDialog* dialog) {
        auto* tree = dialog->findChild<VRemoteFileDialogTreeView*>();
        if (!tree) {
            dialog->reject();
            return;
        }
        VTreeViewItem* beta = nullptr;
        // The listing arrives from the server later, so the children are searched again on each
        // round. Finding beta is not enough: the tree must also have dropped its busy cursor, and
        // the wait gives up at its limit.
        PumpUntil(
            [&] {
                VTreeViewItem* current = tree->GetCurrentItem();
                for (int i = 0; current && !beta && i < tree->GetChildCount(current); ++i)
                    if (tree->model()->data(tree->ProxyIndexOf(tree->GetChildItemAt(current, i))).toString() == "beta")
                        beta = tree->GetChildItemAt(current, i);
                return beta && tree->cursor().shape() != Qt::BusyCursor;
            },
            20000);
        if (!beta) {
            dialog->reject();
            return;
        }
        tree->SelectItem(beta);
        // Selecting can start another listing, so OK waits until the tree is idle again.
        PumpUntil([&] { return tree->cursor().shape() != Qt::BusyCursor; }, 20000);
        chose = true;
        dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    Child<QToolButton>("pbtnRemotePathBrowse")->click();
    // Stays false if the tree or beta was not found, which separates a failed lookup from a path
    // that was returned wrongly.
    EXPECT_TRUE(chose);
    EXPECT_EQ(Text("peditRemotePath"), dir_.File("beta"));
    EXPECT_EQ(Focused(), "peditRemotePath");
    // An unknown session browses nothing.
    Type("peditSessionPath", "Work/none");
    // The edit has to keep the path chosen before, since there is no session to browse.
    Child<QToolButton>("pbtnRemotePathBrowse")->click();
    EXPECT_EQ(Text("peditRemotePath"), dir_.File("beta"));
}

// The prefix keeps it out of a normal run; the Xvfb test below names it explicitly.
TEST_F(SessionPropertiesTest, DISABLED_Screenshot)
{
    quick_ = 0;
    // Direction 5 with quick_ at 0 shows the form at its fullest: the sixth direction is listed
    // and the name can be edited.
    Open(5, true, false, "nightly");
    dialog_->resize(dialog_->sizeHint());
    twtest::UntilShown(dialog_.get());
    twtest::SaveScreenshot(dialog_.get(), "synchronize_session_properties");
}

// A plain TEST without the fixture, so it starts no server of its own; the disabled test does that
// when it is run by name.
TEST(SessionPropertiesUnderXvfb, ShowsTheForm)
{
    twtest::RunScreenshotsUnderXvfb("SessionPropertiesTest.DISABLED_Screenshot", {"synchronize_session_properties"});
}

}  // namespace
