// The library's entry points that stand apart from the dialogs' forms: the
// firewall upgrade of an older configuration, the update reminder, and the
// firewall list of the connection panels with its session chooser.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <ctime>

#include "config/crypto/legacy_password.h"
#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/profile_time.h"
#include "foundation/time/time_functions.h"
#include "protocols/widgets/firewall_combo.h"
#include "session_tree_support.h"
#include "options/session_manager/connect_dialog.h"
#include "options/session_manager/connect_library.h"

namespace {

using twtest::Child;
using twtest::SessionTreeTest;

// ---- firewall upgrade

class FirewallUpgradeTest : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        for (int i = 0; i < 32; i++) {
            outer[i] = uint8_t(i * 7 + 2);
            inner[i] = uint8_t(i * 13 + 5);
        }
        SetLegacyPasswordKeys(outer, inner);
        SetConfigPassphrase(L"cfg");
    }
    void TearDown() override
    {
        ClearLegacyPasswordKeys();
        SessionTreeTest::TearDown();
    }
    uint8_t outer[32], inner[32];
};

TEST_F(FirewallUpgradeTest, OnlyThePreviousMarkerUpgradesEveryFirewallOnce)
{
    struct Case {
        const char* name;
        const char* version;   // null: no "Version" value
        bool upgraded;
    };
    const Case cases[] = {
        {"previous_marker", "0311ABC6-1CDD-46fc-A08A-0D7C00242FCA", true},
        {"no_version", nullptr, false},
        {"other_value", "0311abc6-1cdd-46fc-a08a-0d7c00242fca", false},
    };
    VString legacy = EncryptBlowfishString("proxy secret");
    ASSERT_FALSE(legacy.IsEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string global = c.version ? std::string("S:\"Version\"=") + c.version + "\n" : "";
        folder.Put("Global.ini", global);
        for (const char* name : {"one", "two"})
            folder.Put(std::string("Firewalls/") + name + ".ini",
                       std::string("S:\"Firewall Type\"=SOCKSv5_USERPASS\nS:\"Firewall Password\"=") +
                           legacy.GetString() + "\n");
        std::string before = folder.Read("Firewalls/one.ini");
        ReleaseGlobalConfig();
        InitializeConnectDialogLibrary(nullptr, nullptr);
        for (const char* name : {"one", "two"}) {
            std::string file = folder.Read(std::string("Firewalls/") + name + ".ini");
            if (!c.upgraded) {
                EXPECT_EQ(file, before) << name;
                continue;
            }
            EXPECT_EQ(file.find(legacy.GetString()), std::string::npos) << file;
            EXPECT_NE(file.find("S:\"Firewall Password V2\"=02:"), std::string::npos) << file;
            EXPECT_EQ(file.find("proxy secret"), std::string::npos) << file;
            VUnknownPointer<FirewallConfig> entry(LoadFirewall(folder.Root(), name));
            ASSERT_TRUE(entry);
            EXPECT_STREQ(entry->GetStoredPassword().GetString(), "proxy secret");
        }
        std::string stored = folder.Read("Global.ini");
        if (c.upgraded)
            EXPECT_NE(stored.find("S:\"Version\"=7B2F2717-85C8-4729-8394-3B7697039CEB"), std::string::npos) << stored;
        else
            EXPECT_EQ(stored, global);
    }
}

// ---- update reminder

class UpdateQuestionTest : public SessionTreeTest {
protected:
    void DaysAgo(int days)
    {
        auto* date = static_cast<VProfileTime*>(GetGlobalConfig()->FindOption("Update Prompt Date"));
        ASSERT_NE(date, nullptr);
        date->SetValue(UnixTimeToFileTime(VTimeValue(int32_t(time(nullptr) - days * 86400))));
    }
};

TEST_F(UpdateQuestionTest, AskedAfterThirtyDaysUnlessNeverIsSet)
{
    struct Case {
        const char* name;
        int days;
        bool never;
        bool asked;
    };
    const Case cases[] = {
        {"twenty_nine_days", 29, false, false},
        {"thirty_days", 30, false, true},
        {"never", 400, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseGlobalConfig();
        GetGlobalConfig()->SetFlag("Never Check For Updates", c.never);
        DaysAgo(c.days);
        int asked = 0;
        QString text;
        twtest::ModalWatch watch([&](QDialog* shown) {
            ++asked;
            for (QPushButton* button : shown->findChildren<QPushButton*>())
                if (button->text() == "Yes") {
                    button->click();
                    return;
                }
            ADD_FAILURE() << "no Yes button";
            shown->reject();
        });
        bool yes = PromptForUpdateCheck(nullptr);
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_EQ(yes, c.asked);
        if (c.asked) {
            // Asked now: the next call within 30 days asks nothing.
            EXPECT_NE(folder.Read("Global.ini").find("PRTG Update Prompt Date"), std::string::npos);
            ReleaseGlobalConfig();
            EXPECT_FALSE(PromptForUpdateCheck(nullptr));
            EXPECT_EQ(asked, 1);
        }
    }
}

// ---- the firewall list of the connection pages

bool g_newFirewall(VString& name)
{
    name = "fw2";
    return true;
}

class FirewallComboTest : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        Store({{"Jumps/a", "None", "SFTP", "a.example"}, {"Jumps/b", "None", "SFTP", "b.example"}});
        InitializeConnectDialogLibrary(nullptr, g_newFirewall);
        list.Add("None");
        list.Add("fw1");
        combo = std::make_unique<QComboBox>();
        FillPageFirewallCombo(combo.get(), list, "None", sessionIndex);
    }
    void TearDown() override
    {
        combo.reset();
        InitializeConnectDialogLibrary(nullptr, nullptr);
        SessionTreeTest::TearDown();
    }
    // Chooses the entry; `pick` is the session the chooser takes (null: Cancel).
    void Choose(const QString& entry, const char* pick = nullptr)
    {
        twtest::ModalWatch watch([pick](QDialog* shown) {
            // The message boxes are answered by their own watch.
            auto* dialog = qobject_cast<ConnectDialog*>(shown);
            if (!dialog)
                return;
            EXPECT_EQ(dialog->windowTitle(), "Select SSH2 session");
            auto* buttons = Child<QDialogButtonBox>(dialog, "pbtnbox");
            if (!pick) {
                buttons->button(QDialogButtonBox::Cancel)->click();
                return;
            }
            Select(dialog->GetTree(), {pick});
            buttons->button(QDialogButtonBox::Ok)->click();
        });
        combo->setCurrentIndex(combo->findText(entry));
        HandleFirewallComboSelection(firewall, entry, nullptr, combo.get(), list, sessionIndex, "", 22);
    }
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    VStringArray list;
    // Made once the application exists.
    std::unique_ptr<QComboBox> combo;
    VString firewall = "None";
    int sessionIndex = -1;
};

TEST_F(FirewallComboTest, ASecondSessionReplacesTheFirstAndNewReplacesTheSession)
{
    Choose("Select Session...", "Jumps/a");
    EXPECT_STREQ(firewall.GetString(), "Session:Jumps/a");
    Choose("Select Session...", "Jumps/b");
    EXPECT_EQ(Items(), QStringList({"None", "fw1", "Jumps/b", "Select Session...", "New..."}));
    EXPECT_STREQ(firewall.GetString(), "Session:Jumps/b");
    EXPECT_EQ(combo->currentText(), "Jumps/b");
    EXPECT_EQ(sessionIndex, 2);

    Choose("New...");
    EXPECT_EQ(Items(), QStringList({"None", "fw1", "fw2", "Select Session...", "New..."}));
    EXPECT_STREQ(firewall.GetString(), "fw2");
    EXPECT_EQ(combo->currentText(), "fw2");
    EXPECT_EQ(sessionIndex, -1);
}

TEST_F(FirewallComboTest, ACancelledChoiceReselectsTheCurrentEntry)
{
    Choose("Select Session...", "Jumps/a");
    Choose("Select Session...");
    EXPECT_STREQ(firewall.GetString(), "Session:Jumps/a");
    EXPECT_EQ(combo->currentText(), "Jumps/a");
    EXPECT_EQ(Items(), QStringList({"None", "fw1", "Jumps/a", "Select Session...", "New..."}));
    // A listed entry is a firewall; the session entry stays a session.
    Choose("fw1");
    EXPECT_STREQ(firewall.GetString(), "fw1");
    Choose("Jumps/a");
    EXPECT_STREQ(firewall.GetString(), "Session:Jumps/a");
}

TEST_F(FirewallComboTest, NewWithoutACallbackShowsTheMessageAndChangesNothing)
{
    InitializeConnectDialogLibrary(nullptr, nullptr);
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    Choose("New...");
    EXPECT_EQ(watch.seen().code, 0xE1090006u);
    EXPECT_TRUE(watch.seen().text.startsWith("Unexpected error attempting to display the Firewall"));
    EXPECT_STREQ(firewall.GetString(), "None");
    EXPECT_EQ(combo->currentText(), "None");
}

}  // namespace
