// The synchronize database dialog over a configuration folder: the list as
// the store holds it, Add, Edit, rename and Delete written at once (the
// snapshot following its session), the buttons, and the column widths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <string>

#include "../../config/model/config_folder.h"
#include "../../engine/engine_test_app.h"
#include "../../options/screenshot_support.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "portage/synchronize/synchronize_database_dialog.h"
#include "widgets/widget_test_support.h"

namespace {

struct WidgetsFirst {
    WidgetsFirst() { twtest::App(); }
};

class SynchronizeDatabaseTest : public ::testing::Test {
protected:
    // Members are constructed in declaration order, so this one comes first: twtest::App() has run
    // before the engine scope and the folder are built.
    WidgetsFirst widgets_;
    void SetUp() override
    {
        previous_ = SetIniFileStoreFactory(&config_.Factory());
        scope_.App().configurationFolder = config_.Path();
    }
    // Runs before the members are destroyed, so the store factory is switched back while config_
    // still exists.
    void TearDown() override
    {
        SetSessionPropertiesRunner(nullptr);
        SetSessionPropertiesRunner([](SynchronizeConfig&, uint8_t&, bool, bool, const char*, QWidget*) { return 2; });
        SetIniFileStoreFactory(previous_);
    }
    // Saves a profile with direction 1, which the list shows as "Download only". The ASSERT at the
    // end leaves only this helper on failure, not the test that called it.
    void Store(const char* name, bool run = false)
    {
        VUnknownPointer<SynchronizeConfig> config(new SynchronizeConfig(name));
        config->profile.EnsureTask();
        config->profile.SetPaths(("/local/" + std::string(name)).c_str(), "Work/sshd", "/remote", true, 1);
        if (run)
            config->profile.lastSyncTime = FILETIME{0xD53E8000, 0x01D9C6F0};
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        ASSERT_EQ(database.SaveSynchronizeProfile(*config, 0), kSyncStatusOk);
    }
    // Opens a store of its own for the lookup, so the answer comes from what was written and not
    // from the dialog's list.
    bool Stored(const char* name)
    {
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        return database.SynchronizeProfileExists(name);
    }
    // The name includes its extension: .ini for the profile, .db for its snapshot.
    std::string File(const std::string& name) { return config_.Path() + "/SynchronizeDB/" + name; }
    std::vector<std::string> Names(QTreeWidget* list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names.push_back(list->topLevelItem(i)->text(0).toStdString());
        return names;
    }
    // Gives an empty string when no row is current, so a lost selection shows up as a failed
    // comparison.
    std::string Current(QTreeWidget* list) { return list->currentItem() ? list->currentItem()->text(0).toStdString() : ""; }
    bool Enabled(SynchronizeDatabaseDialog& dialog, const char* name)
    {
        return dialog.findChild<QPushButton*>(name)->isEnabled();
    }
    // Finds the button by its label, where the ampersand marks the shortcut key and belongs to the
    // text. Null when no label matches, hence the ASSERT_NE before its first use.
    QPushButton* OkButton(SynchronizeDatabaseDialog& dialog)
    {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "&Synchronize...")
                return b;
        return nullptr;
    }

    twtest::EngineAppScope scope_;
    twtest::ConfigFolder config_;
    VIniFileStoreFactory* previous_ = nullptr;
};

TEST_F(SynchronizeDatabaseTest, AnEmptyDatabaseLeavesOnlyAdd)
{
    SynchronizeDatabaseDialog dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    EXPECT_TRUE(Enabled(dialog, "pbtnAddSession"));
    EXPECT_FALSE(Enabled(dialog, "pbtnEditSession"));
    EXPECT_FALSE(Enabled(dialog, "pbtnDeleteSession"));
    ASSERT_NE(OkButton(dialog), nullptr);
    EXPECT_FALSE(OkButton(dialog)->isEnabled());
}

TEST_F(SynchronizeDatabaseTest, AddEditRenameAndDeleteReachTheStoreAtOnce)
{
    // Saved in another order than the one expected below, so the rows cannot simply follow the
    // order of saving. QuickSync comes first, although a caseless alphabetical order would put it
    // after beta.
    Store("QuickSync");
    Store("beta", true);
    Store("alpha");
    // Answers 1, accepted, and leaves the configuration as it was handed over.
    SetSessionPropertiesRunner([](SynchronizeConfig&, uint8_t&, bool, bool, const char*, QWidget*) { return 1; });
    {
        // The block ends this dialog's life before the second one is built, so the width checked
        // at the end has to come from what was kept.
        SynchronizeDatabaseDialog dialog(nullptr);
        dialog.resize(700, 300);
        dialog.show();
        QTreeWidget* list = dialog.List();
        EXPECT_EQ(Names(list), (std::vector<std::string>{"QuickSync", "alpha", "beta"}));
        EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "Never run");
        EXPECT_NE(list->topLevelItem(2)->text(1).toStdString(), "Never run");
        EXPECT_FALSE(list->topLevelItem(2)->text(1).isEmpty());
        EXPECT_EQ(list->topLevelItem(1)->text(2).toStdString(), "/local/alpha");
        EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), "/remote");
        EXPECT_EQ(list->topLevelItem(1)->text(4).toStdString(), "Download only");

        // Add keeps the proposed name, which is taken.
        dialog.findChild<QPushButton*>("pbtnAddSession")->click();
        EXPECT_TRUE(Stored("QuickSync (1)"));
        EXPECT_EQ(Names(list), (std::vector<std::string>{"QuickSync", "QuickSync (1)", "alpha", "beta"}));
        EXPECT_EQ(Current(list), "QuickSync (1)");

        // Edit without a change writes nothing.
        list->setCurrentItem(list->topLevelItem(2));
        struct stat before, after;
        ASSERT_EQ(stat(File("alpha.ini").c_str(), &before), 0);
        // st_mtime counts whole seconds. Without the pause, a rewrite within the same second would
        // leave the time equal and go unnoticed.
        sleep(1);
        dialog.findChild<QPushButton*>("pbtnEditSession")->click();
        ASSERT_EQ(stat(File("alpha.ini").c_str(), &after), 0);
        EXPECT_EQ(before.st_mtime, after.st_mtime);

        // A rename moves the key and its snapshot.
        std::ofstream(File("alpha.db")) << "snapshot";
        // The runner changes only the name in the configuration; moving the stored files is left
        // to the dialog.
        SetSessionPropertiesRunner([](SynchronizeConfig& c, uint8_t&, bool, bool, const char*, QWidget*) {
            c.SetName("zeta");
            return 1;
        });
        list->setCurrentItem(list->topLevelItem(2));
        dialog.findChild<QPushButton*>("pbtnEditSession")->click();
        EXPECT_FALSE(Stored("alpha"));
        EXPECT_TRUE(Stored("zeta"));
        EXPECT_EQ(access(File("alpha.db").c_str(), F_OK), -1);
        EXPECT_EQ(access(File("zeta.db").c_str(), F_OK), 0);
        // The renamed row moves from index 2 to index 3, behind beta, and the selection has to
        // follow it there.
        EXPECT_EQ(Names(list), (std::vector<std::string>{"QuickSync", "QuickSync (1)", "beta", "zeta"}));
        EXPECT_EQ(Current(list), "zeta");
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "synchronize_database_dialog");

        // Deleting the last row selects the one above; the snapshot goes too.
        dialog.findChild<QPushButton*>("pbtnDeleteSession")->click();
        EXPECT_FALSE(Stored("zeta"));
        EXPECT_EQ(access(File("zeta.db").c_str(), F_OK), -1);
        EXPECT_EQ(Current(list), "beta");

        // The user's widths are kept for the next time.
        list->setColumnWidth(0, 150);
        // Deletes beta after the width was set, so the 150 has to outlast a change of the list as
        // well as the dialog.
        dialog.findChild<QPushButton*>("pbtnDeleteSession")->click();
    }
    SynchronizeDatabaseDialog again(nullptr);
    again.show();
    EXPECT_EQ(again.List()->columnWidth(0), 150);
}

TEST(SynchronizeDatabaseColumns, DefaultWidthsShareTheList)
{
    struct Case {
        int width;
        int expected[5];
    };
    // The first four columns are equal and the last takes the remainder, so the sum is the full
    // width: 4 * 101 + 114 = 518 and 4 * 17 + 32 = 100.
    const Case cases[] = {{518, {101, 101, 101, 101, 114}}, {100, {17, 17, 17, 17, 32}}};
    for (const Case& c : cases) {
        int widths[5];
        DefaultSynchronizeColumnWidths(c.width, widths);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(widths[i], c.expected[i]) << c.width << " column " << i;
    }
}

}  // namespace
