// The firewall properties window and the connect-time prompts driven by
// real input, and their runners over a configuration folder read back as
// INI files.
#include "options/firewall/firewall_properties_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config_test_support.h"
#include "foundation/text/istring.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/widgets/firewall_combo.h"
#include "screenshot_support.h"
#include "window_test_support.h"
#include "support/case_names.h"
#include "widgets/dialogs/parentable.h"
#include "widgets/widget_test_support.h"
#include "options/firewall/firewall_prompts.h"
#include "options/firewall/firewall_runners.h"

namespace {

// Exercises the firewall dialogs in two ways: some tests build a dialog over a FirewallConfig and
// fill its widgets by object name, others call a runner and answer the dialog it opens from a
// ModalWatch callback that must exist before the call. Results are read from the entry object and
// from the INI text under Firewalls. The runners reach the folder through a root pointer in the
// application hook table, so opening the folder again is followed by UseRoot. Hook table, prompts
// and passphrase outlive a test, so the fixture resets them. The screenshots run apart, in a child
// process.
std::string S(const QString& text) { return text.toStdString(); }

using twtest::Child;

// Tests that move or check the focus show the dialog this way: Qt delivers focus events to widgets
// of the active window, so a dialog that was merely built would not react to setFocus.
void Show(QDialog& d) { twtest::ShowActive(d); }

// Picks a type by its visible text. findText returns -1 for an unknown text, and the assertion
// then ends this helper but not the calling test.
void SelectType(QDialog& d, const char* display)
{
    auto* combo = Child<QComboBox>(d, "pcmbType");
    int index = combo->findText(display);
    ASSERT_GE(index, 0) << display;
    combo->setCurrentIndex(index);
}

// Where the runners find the configuration folder.
void UseRoot(VProfileKey* root)
{
    // The table is copied, one pointer replaced and the whole written back, so the other hooks
    // keep their values. The pointer is not owned: pass null before the folder it belongs to goes
    // away.
    ApplicationHookTable table = GetApplicationHookTable();
    table.configRoot = root;
    SetApplicationHookTable(table);
}

void PressOk(QDialog& d) { Child<QDialogButtonBox>(d, "pbtnbox")->button(QDialogButtonBox::Ok)->click(); }

// Gives each test a set passphrase and one stored entry, Proxy, of type HTTP. It serves as the
// duplicate name, the entry to rename and the one file left after Cancel.
class FirewallDialogs : public ::testing::Test {
protected:
    FirewallDialogs()
    {
        twtest::App();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"config pass");
        // The file is put in place before Open, and the root is handed to the hooks after it,
        // since Root() belongs to the opened folder.
        folder.Put("Firewalls/Proxy.ini", "S:\"Firewall Type\"=HTTP\nS:\"Firewall Address\"=proxy.example\n");
        folder.Open();
        UseRoot(&folder.Root());
    }
    ~FirewallDialogs() override
    {
        // The folder member is destroyed after this body has run, so the hook table must let go of
        // its root here. The default-made prompts replace those a test may have installed.
        UseRoot(nullptr);
        SetFirewallPrompts(FirewallPrompts());
        ConfigPassphraseHolder::Instance().Reset();
    }
    // A generic proxy that also holds credentials, as after a type change.
    VUnknownPointer<FirewallConfig> Generic()
    {
        VUnknownPointer<FirewallConfig> firewall(new FirewallConfig("Gate"));
        firewall->SetType("Generic Proxy");
        firewall->SetHost("gate.example");
        firewall->SetPort(23);
        firewall->SetPrompt("login:");
        firewall->SetCommand("connect %h %p");
        firewall->SetStoredUserName("amy");
        firewall->SetStoredPassword("secret");
        return firewall;
    }
    std::string Ini(const char* name) { return folder.Read(std::string("Firewalls/") + name + ".ini"); }

    twtest::ConfigFolder folder;
};

TEST_F(FirewallDialogs, ANewEntryOpensOnTheGenericProxy)
{
    VUnknownPointer<FirewallConfig> firewall(new FirewallConfig("New"));
    FirewallPropertiesDialog dialog(firewall.Get(), true, folder.Root(), nullptr);
    auto* combo = Child<QComboBox>(dialog, "pcmbType");
    EXPECT_EQ(S(dialog.windowTitle()), "FirewallPropertiesDialog");
    EXPECT_EQ(S(combo->currentText()), "Generic/Telnet proxy");
    // The item data carries the type number, one more than the index: index 0, the generic proxy,
    // has 1 and the last has 11. The passphrase test below relies on 1 for the generic proxy.
    ASSERT_EQ(combo->count(), 11);
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_EQ(combo->itemData(i).toInt(), i + 1);
    EXPECT_EQ(S(Child<QLabel>(dialog, "plblPrompt1")->text()), "&Proxy prompt:");
    EXPECT_EQ(S(Child<QLabel>(dialog, "plblPrompt2")->text()), "P&roxy command:");
    EXPECT_EQ(S(Child<QLineEdit>(dialog, "peditName")->text()), "New");
    EXPECT_EQ(S(Child<QLineEdit>(dialog, "peditPort")->text()), "1080");
    EXPECT_EQ(Child<QLabel>(dialog, "plblAddress")->buddy(), Child<QLineEdit>(dialog, "peditAddress"));
}

TEST_F(FirewallDialogs, SwitchingTypesMovesTheFieldsAndSetsThePort)
{
    auto firewall = Generic();
    FirewallPropertiesDialog dialog(firewall.Get(), false, folder.Root(), nullptr);
    auto* first = Child<QLineEdit>(dialog, "peditPrompt1");
    auto* second = Child<QLineEdit>(dialog, "peditPrompt2");
    auto* port = Child<QLineEdit>(dialog, "peditPort");
    EXPECT_EQ(S(first->text()), "login:");
    EXPECT_EQ(S(second->text()), "connect %h %p");
    // The rows depend on their order, for the port is carried from row to row. The generic proxy
    // brings no port of its own here: coming from HTTP it keeps 8080, although the entry began
    // with 23.
    struct Step {
        const char* type;
        const char* firstLabel;
        const char* firstText;
        const char* secondText;
        bool firstEnabled;
        bool secondEnabled;
        const char* port;
    } steps[] = {
        {"SOCKS version 5 (username/password)", "&Username:", "amy", "********", true, true, "1080"},
        {"SOCKS version 4", "&Username:", "amy", "********", false, false, "1080"},
        {"HTTP (no authentication)", "&Username:", "amy", "********", false, false, "8080"},
        {"OPEN host", "&Username:", "amy", "********", false, false, "21"},
        {"HTTP (Basic username/password)", "&Username:", "amy", "********", true, true, "8080"},
        {"Generic/Telnet proxy", "&Proxy prompt:", "login:", "connect %h %p", true, true, "8080"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.type);
        SelectType(dialog, step.type);
        EXPECT_EQ(S(Child<QLabel>(dialog, "plblPrompt1")->text()), step.firstLabel);
        // text() gives the real content whatever the echo mode, so the asterisks expected in the
        // second field are eight literal characters shown in place of the password, and the
        // password itself is not in the widget.
        EXPECT_EQ(S(first->text()), step.firstText);
        EXPECT_EQ(S(second->text()), step.secondText);
        // SOCKS 4, plain HTTP and OPEN host still show the name and the placeholder but disable
        // both fields, so the values survive until a type that uses them is chosen.
        EXPECT_EQ(first->isEnabled(), step.firstEnabled);
        EXPECT_EQ(second->isEnabled(), step.secondEnabled);
        EXPECT_EQ(Child<QLabel>(dialog, "plblPrompt2")->isEnabled(), step.secondEnabled);
        EXPECT_EQ(S(port->text()), step.port);
        const bool generic = std::string(step.type) == "Generic/Telnet proxy";
        EXPECT_EQ(second->echoMode(), generic ? QLineEdit::Normal : QLineEdit::Password);
    }
    // Leaving on the generic proxy writes all four values back.
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_STREQ(firewall->GetType().GetString(), "Generic Proxy");
    EXPECT_STREQ(firewall->GetPrompt().GetString(), "login:");
    EXPECT_STREQ(firewall->GetCommand().GetString(), "connect %h %p");
    EXPECT_STREQ(firewall->GetStoredUserName().GetString(), "amy");
    // The password must come out as it was first stored in the entry, not as the asterisks the
    // field showed in five of the six steps.
    EXPECT_STREQ(firewall->GetStoredPassword().GetString(), "secret");
    EXPECT_EQ(firewall->GetPort(), 8080);
}

// The dialog must tell an untouched password field from one emptied on purpose, although both are
// empty while focused. Each case saves an entry, edits it and saves it again.
TEST_F(FirewallDialogs, TheStoredPasswordShowsOnlyAsItsPlaceholder)
{
    enum Action { kFocusOnly, kType, kEmptyByTyping };
    struct Case {
        const char* name;
        Action action;
        const char* stored;   // null: the stored value byte for byte
    } cases[] = {
        {"FocusInAndOutKeepsIt", kFocusOnly, nullptr},
        {"TypingStoresTheTypedText", kType, "new pass"},
        {"EmptyingByTypingStoresAnEmptyPassword", kEmptyByTyping, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<FirewallConfig> firewall(new FirewallConfig("Socks"));
        firewall->SetType("SOCKSv5_USERPASS");
        firewall->SetStoredUserName("amy");
        firewall->SetStoredPassword("secret");
        ASSERT_TRUE(SaveFirewall(folder.Root(), *firewall, true));
        const std::string before = Ini("Socks");
        ASSERT_NE(before.find("S:\"Firewall Password V2\"=02:"), std::string::npos) << before;
        folder.Open();
        UseRoot(&folder.Root());
        {
            FirewallPropertiesDialog dialog(firewall.Get(), false, folder.Root(), nullptr);
            Show(dialog);
            auto* second = Child<QLineEdit>(dialog, "peditPrompt2");
            auto* name = Child<QLineEdit>(dialog, "peditName");
            EXPECT_EQ(S(second->text()), "********");
            second->setFocus();
            EXPECT_EQ(S(second->text()), "");
            if (c.action == kType)
                QTest::keyClicks(second, "new pass");
            // One character typed and deleted leaves the same empty field as doing nothing, but it
            // counts as an edit: the result is an empty password instead of the old one.
            if (c.action == kEmptyByTyping) {
                QTest::keyClicks(second, "x");
                QTest::keyClick(second, Qt::Key_Backspace);
            }
            // Leaving the field brings the placeholder back in the unedited case; the edited ones
            // keep their text, even when it is empty.
            name->setFocus();
            EXPECT_EQ(S(second->text()), c.action == kType ? "new pass" : (c.action == kFocusOnly ? "********" : ""));
            PressOk(dialog);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
        ASSERT_TRUE(SaveFirewall(folder.Root(), *firewall, false));
        const std::string after = Ini("Socks");
        folder.Open();
        UseRoot(&folder.Root());
        if (!c.stored) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_STREQ(firewall->GetStoredPassword().GetString(), c.stored);
            // The typed password must not stand in the file as clear text. Searching for an empty
            // string would succeed at position 0, so the empty case looks for a control character
            // that the file does not hold.
            EXPECT_EQ(after.find(c.stored[0] ? c.stored : "\x01"), std::string::npos) << after;
        }
    }
}

TEST_F(FirewallDialogs, WithoutThePassphraseOnlyTheGenericProxyEnablesTheSecondField)
{
    ASSERT_TRUE(SetConfigPassphraseUnavailable(1));
    ASSERT_TRUE(IsConfigPassphraseUnavailable());
    VUnknownPointer<FirewallConfig> firewall(new FirewallConfig("New"));
    FirewallPropertiesDialog dialog(firewall.Get(), true, folder.Root(), nullptr);
    auto* combo = Child<QComboBox>(dialog, "pcmbType");
    // Counting down makes each step a real index change. The dialog opens at index 0, so starting
    // there would emit no change signal, and the generic proxy is reached last, coming from
    // another type.
    for (int i = combo->count() - 1; i >= 0; --i) {
        combo->setCurrentIndex(i);
        SCOPED_TRACE(S(combo->currentText()));
        const bool generic = combo->itemData(i).toInt() == 1;
        // A password could not be stored without the passphrase, so its field stays off even for
        // types with authentication; a command needs no passphrase.
        EXPECT_EQ(Child<QLineEdit>(dialog, "peditPrompt2")->isEnabled(), generic);
        EXPECT_EQ(Child<QLabel>(dialog, "plblPrompt2")->isEnabled(), generic);
    }
}

TEST_F(FirewallDialogs, NameAndPortChecksKeepTheDialogOpenWithNothingWritten)
{
    struct Case {
        const char* name;
        // The name the entry has on opening. An existing entry may keep it or change its case:
        // PROXY for Proxy is no duplicate of itself.
        const char* current;
        bool isNew;
        // None is taken even though the folder has no file of that name. For the port, 65535
        // passes and 65536 does not.
        const char* entered;
        const char* port;
        const char* message;   // null: accepted
    } cases[] = {
        {"NewEntryNamedLikeAStoredOne", "New", true, "Proxy", "1080", "The firewall name 'Proxy' already exists."},
        {"NoneAlwaysExists", "New", true, "None", "1080", "The firewall name 'None' already exists."},
        {"EmptyName", "New", true, "", "1080", "The firewall name must be specified."},
        {"RenameInAnotherCase", "Proxy", false, "PROXY", "1080", nullptr},
        {"SameName", "Proxy", false, "Proxy", "1080", nullptr},
        {"PortZero", "New", true, "Fresh", "0", "Please enter an integer between 1 and 65535."},
        {"PortTooLarge", "New", true, "Fresh", "65536", "Please enter an integer between 1 and 65535."},
        {"PortEmpty", "New", true, "Fresh", "", "Please enter an integer between 1 and 65535."},
        {"PortHighest", "New", true, "Fresh", "65535", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<FirewallConfig> firewall(new FirewallConfig(c.current));
        FirewallPropertiesDialog dialog(firewall.Get(), c.isNew, folder.Root(), nullptr);
        Show(dialog);
        auto* name = Child<QLineEdit>(dialog, "peditName");
        auto* port = Child<QLineEdit>(dialog, "peditPort");
        name->setText(c.entered);
        port->setText(c.port);
        twtest::MessageBoxWatch watch;
        PressOk(dialog);
        QTest::qWait(30);
        if (c.message) {
            ASSERT_TRUE(watch.seen().shown);
            // rfind with position 0 is a starts-with test, so more text may follow the expected
            // message.
            EXPECT_EQ(S(watch.seen().text).rfind(c.message, 0), 0u) << S(watch.seen().text);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_STREQ(firewall->GetName().GetString(), c.current);
            EXPECT_EQ(firewall->GetPort(), 1080);
            // Rows with a bad name carry the valid port 1080, so the port text tells which field
            // is at fault and should have the focus: name for 1080, port for 0, 65536 or empty.
            EXPECT_EQ(dialog.focusWidget(), std::string(c.port) == "1080" ? name : port);
        } else {
            EXPECT_FALSE(watch.seen().shown) << S(watch.seen().text);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_STREQ(firewall->GetName().GetString(), c.entered);
        }
    }
}

TEST_F(FirewallDialogs, RunnersSaveOnOkOnly)
{
    // Cancel saves nothing.
    {
        // The runner returns once its dialog has closed, so the answer is registered first; each
        // watch lives in its own block and ends with the one dialog it answers.
        twtest::ModalWatch answer([](QDialog* d) { d->reject(); });
        VString name;
        EXPECT_FALSE(RunNewFirewallDialog(name));
    }
    EXPECT_EQ(twtest::FilesOf(folder.Path() + "/Firewalls").size(), 1u);
    // OK: the new entry is stored under its name.
    {
        twtest::ModalWatch answer([](QDialog* d) {
            Child<QLineEdit>(*d, "peditName")->setText("Socks");
            SelectType(*d, "SOCKS version 5 (no authentication)");
            Child<QLineEdit>(*d, "peditAddress")->setText("socks.example");
            PressOk(*d);
        });
        VString name;
        EXPECT_TRUE(RunNewFirewallDialog(name));
        EXPECT_STREQ(name.GetString(), "Socks");
    }
    std::string socks = Ini("Socks");
    EXPECT_NE(socks.find("S:\"Firewall Type\"=SOCKSv5\n"), std::string::npos) << socks;
    EXPECT_NE(socks.find("S:\"Firewall Address\"=socks.example\n"), std::string::npos) << socks;
    folder.Open();
    UseRoot(&folder.Root());

    // Edit with a rename: the old key goes, the entry is written whole.
    VUnknownPointer<FirewallConfig> proxy(LoadFirewall(folder.Root(), "Proxy"));
    ASSERT_TRUE(proxy);
    {
        twtest::ModalWatch answer([](QDialog* d) {
            Child<QLineEdit>(*d, "peditName")->setText("Web");
            PressOk(*d);
        });
        EXPECT_TRUE(RunFirewallPropertiesDialog(proxy.Get(), false, folder.Root(), nullptr));
    }
    std::map<std::string, std::string> files = twtest::FilesOf(folder.Path() + "/Firewalls");
    EXPECT_EQ(files.count("Proxy.ini"), 0u);
    ASSERT_EQ(files.count("Web.ini"), 1u);
    // The dialog changed nothing but the name, so finding address and type under Web shows that
    // the unchanged values moved along.
    EXPECT_NE(files["Web.ini"].find("S:\"Firewall Address\"=proxy.example\n"), std::string::npos) << files["Web.ini"];
    EXPECT_NE(files["Web.ini"].find("S:\"Firewall Type\"=HTTP\n"), std::string::npos) << files["Web.ini"];
}

TEST_F(FirewallDialogs, NewInAConnectionPagesComboSelectsTheNewEntry)
{
    InstallFirewallDialogs();
    QComboBox combo;
    VStringArray list = ReadFirewallList();
    int sessionIndex = -1;
    FillPageFirewallCombo(&combo, list, "None", sessionIndex);
    // Taken before the dialog runs, because the combo's content changes once Socks is added.
    const int newItem = combo.count() - 1;
    VString current = "None";
    twtest::ModalWatch answer([](QDialog* d) {
        Child<QLineEdit>(*d, "peditName")->setText("Socks");
        SelectType(*d, "SOCKS version 4");
        PressOk(*d);
    });
    HandleFirewallComboSelection(current, combo.itemText(newItem), nullptr, &combo, list, sessionIndex, "", 22);
    EXPECT_STREQ(current.GetString(), "Socks");
    EXPECT_EQ(S(combo.currentText()), "Socks");
    std::string socks = Ini("Socks");
    EXPECT_NE(socks.find("S:\"Firewall Type\"=SOCKSv4\n"), std::string::npos) << socks;
}

// GetUserName and GetPassword take their parent as a VParentable; this one wraps a plain widget so
// the test can see the prompts open over it.
class WindowHolder : public VParentable {
public:
    explicit WindowHolder(QWidget* window) { SetParent(window); }
};

// The entry is asked twice per case: first the prompts supply the values, then the entry has them,
// saved or not. The save box decides just what reaches the file.
TEST_F(FirewallDialogs, PromptsAnswerTheEntryAndSaveOnlyOnRequest)
{
    InstallFirewallDialogs();
    QWidget window;
    window.setObjectName("connectingWindow");
    WindowHolder parent(&window);
    struct Case {
        const char* name;
        bool save;
    } cases[] = {{"KeptInTheEntryOnly", false}, {"Saved", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<FirewallConfig> firewall(new FirewallConfig("Dante"));
        firewall->SetType("SOCKSv5_USERPASS");
        // The entry gets the root to write to, since the save happens inside the getters and no
        // SaveFirewall call follows.
        firewall->SetStoreRoot(&folder.Root());
        std::vector<std::string> titles;
        std::vector<QWidget*> parents;
        std::vector<bool> saveShown;
        twtest::ModalWatch answer([&](QDialog* d) {
            titles.push_back(S(d->windowTitle()));
            parents.push_back(d->parentWidget());
            // findChild gives null for a widget the dialog does not have, so one callback serves
            // both the user name and the password prompt.
            if (auto* edit = d->findChild<QLineEdit*>("peditUsername"))
                QTest::keyClicks(edit, "amy");
            if (auto* edit = d->findChild<QLineEdit*>("peditPassword"))
                QTest::keyClicks(edit, "pw");
            for (QCheckBox* box : d->findChildren<QCheckBox*>()) {
                // isHidden asks whether the box itself was hidden, which does not depend on the
                // dialog being on screen yet.
                saveShown.push_back(!box->isHidden());
                box->setChecked(c.save);
            }
            Child<QDialogButtonBox>(*d, "pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
        });
        VString user, password;
        EXPECT_TRUE(firewall->GetUserName(user, &parent));
        EXPECT_TRUE(firewall->GetPassword(password, &parent));
        EXPECT_STREQ(user.GetString(), "amy");
        EXPECT_STREQ(password.GetString(), "pw");
        EXPECT_TRUE(password.IsSecure());
        EXPECT_EQ(titles, (std::vector<std::string>{"Enter Firewall Username", "Enter Firewall Password"}));
        EXPECT_EQ(parents, (std::vector<QWidget*>{&window, &window}));
        EXPECT_EQ(saveShown, (std::vector<bool>{true, true}));
        // A second use asks nothing.
        titles.clear();
        EXPECT_TRUE(firewall->GetUserName(user, &parent));
        EXPECT_TRUE(firewall->GetPassword(password, &parent));
        EXPECT_TRUE(titles.empty());
        std::string ini = Ini("Dante");
        EXPECT_EQ(ini.find("Firewall User\"=amy") != std::string::npos, c.save) << ini;
        EXPECT_EQ(ini.find("Firewall Password V2\"=02:") != std::string::npos, c.save) << ini;
        // The search is case-sensitive and the key names contain no "pw", so the check is aimed at
        // the clear password, which must be absent in both cases.
        EXPECT_EQ(ini.find("pw"), std::string::npos) << ini;
        folder.Open();
        UseRoot(&folder.Root());
        // Removes the entry so that no case starts with credentials stored by another.
        DeleteFirewall(folder.Root(), "Dante");
    }
}

TEST_F(FirewallDialogs, PromptRunnersLeaveEverythingOnCancelAndHideSaveWithoutThePassphrase)
{
    VStringI user("bob");
    bool save = true;
    {
        twtest::ModalWatch answer([](QDialog* d) {
            // The old name is selected on opening, so typing replaces it; after Cancel the caller
            // must still have bob, not carl.
            EXPECT_EQ(S(Child<QLineEdit>(*d, "peditUsername")->selectedText()), "bob");
            EXPECT_TRUE(Child<QCheckBox>(*d, "pchkSaveUsername")->isChecked());
            QTest::keyClicks(Child<QLineEdit>(*d, "peditUsername"), "carl");
            d->reject();
        });
        EXPECT_FALSE(RunFirewallUsernamePrompt(&user, save, nullptr));
    }
    EXPECT_STREQ(user.GetString(), "bob");
    EXPECT_TRUE(save);

    ASSERT_TRUE(SetConfigPassphraseUnavailable(1));
    // save is still true from the cancelled prompt, so the false found at the end comes from the
    // hidden, unchecked box.
    VStringI password("", 0, kStringSecure);
    {
        twtest::ModalWatch answer([](QDialog* d) {
            EXPECT_TRUE(Child<QCheckBox>(*d, "pchkSavePassword")->isHidden());
            EXPECT_FALSE(Child<QCheckBox>(*d, "pchkSavePassword")->isChecked());
            EXPECT_EQ(Child<QLineEdit>(*d, "peditPassword")->echoMode(), QLineEdit::Password);
            QTest::keyClicks(Child<QLineEdit>(*d, "peditPassword"), "pw");
            Child<QDialogButtonBox>(*d, "pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_TRUE(RunFirewallPasswordPrompt(&password, save, nullptr));
    }
    EXPECT_STREQ(password.GetString(), "pw");
    EXPECT_FALSE(save);
}

// Run in a child process on the Xvfb display by the test below.
TEST(FirewallScreens, DISABLED_Shots)
{
    // No fixture here, so the setup is repeated. The DISABLED_ prefix keeps an ordinary run from
    // executing this test; the one below names it explicitly.
    twtest::App();
    ConfigPassphraseHolder::Instance().Reset();
    SetConfigPassphrase(L"config pass");
    twtest::ConfigFolder folder;
    {
        VUnknownPointer<FirewallConfig> firewall(new FirewallConfig("New"));
        FirewallPropertiesDialog dialog(firewall.Get(), true, folder.Root(), nullptr);
        Child<QLineEdit>(dialog, "peditPrompt1")->setText("login:");
        Child<QLineEdit>(dialog, "peditPrompt2")->setText("connect %host %port");
        dialog.show();
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "firewall_generic_proxy");
    }
    {
        VUnknownPointer<FirewallConfig> firewall(new FirewallConfig("Office SOCKS"));
        firewall->SetType("SOCKSv5_USERPASS");
        firewall->SetHost("socks.office.example");
        firewall->SetStoredUserName("amy");
        firewall->SetStoredPassword("secret");
        FirewallPropertiesDialog dialog(firewall.Get(), false, folder.Root(), nullptr);
        dialog.show();
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, "firewall_socks5_credentials");
    }
    struct Prompt {
        const char* shot;
        bool password;
        // Counts for the password prompt; the user name dialog takes no such argument.
        bool allowSave;
    } prompts[] = {{"firewall_username_prompt", false, true},
                   {"firewall_password_prompt", true, true},
                   {"firewall_password_prompt_no_save", true, false}};
    for (const Prompt& p : prompts) {
        // Declared before the dialog that gets its address, so it is destroyed after it.
        VStringI user("amy");
        std::unique_ptr<QDialog> dialog;
        if (p.password)
            dialog = std::make_unique<FirewallPasswordDialog>(p.allowSave, false, nullptr);
        else
            dialog = std::make_unique<FirewallUsernameDialog>(&user, false, nullptr);
        dialog->show();
        twtest::UntilShown(dialog.get());
        twtest::SaveScreenshot(dialog.get(), p.shot);
    }
    ConfigPassphraseHolder::Instance().Reset();
}

TEST(FirewallScreens, ScreenshotsUnderXvfb)
{
    // These names must match those given to SaveScreenshot above: two properties dialogs and the
    // three rows of the prompt table.
    twtest::RunScreenshotsUnderXvfb("FirewallScreens.DISABLED_Shots",
                                    {"firewall_generic_proxy", "firewall_socks5_credentials",
                                     "firewall_username_prompt", "firewall_password_prompt",
                                     "firewall_password_prompt_no_save"});
}

}  // namespace
