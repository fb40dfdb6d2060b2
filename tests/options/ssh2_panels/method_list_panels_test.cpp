// The authentication-method and key-exchange lists: stored lists shown in
// order, the buttons following the row and check state, each method's
// properties dialog, the refusals, and what OK stores.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "connection/config/ssh2_config_interfaces.h"
#include "screenshot_support.h"
#include "ssh2_panel_support.h"
#include "options/ssh2_panels/authentication_plugin.h"
#include "options/ssh2_panels/kex_plugin.h"

#include <QVBoxLayout>

using ssh2test::Rows;

namespace {

// Checks how the authentication and key-exchange panels turn a comma-separated configuration list
// into checkable rows and back. A test stores a list, builds the panel, works rows and buttons,
// and calls UpdateData(), which writes the checked rows in row order; until then the configuration
// keeps its old lists. Rows() gives each row as "+" or "-" followed by its display name, which can
// differ from the stored name. Message boxes and properties dialogs are modal, so watches set up
// beforehand answer them.
class MethodLists : public ssh2test::Sessions {};

TEST_F(MethodLists, AuthenticationListShowsTheStoredMethodsFirst)
{
    // Stored methods come first, checked and in stored order, and the protocol's remaining methods
    // follow unchecked. For "password,made-up,gssapi" the unknown name gets no row, so
    // UpdateData() stores "password,gssapi". SSH1 has its own three rows, where "publickey" is
    // displayed as "RSA".
    struct Case {
        const char* name;
        const char* protocol;
        const char* stored;  // null: the session's default
        std::vector<std::string> rows;
        const char* storedAfter;
    } const cases[] = {
        {"two_of_four", "SSH2", "publickey,password",
         {"+PublicKey", "+Password", "-Keyboard Interactive", "-GSSAPI"}, "publickey,password"},
        {"default", "SSH2", nullptr, {"+Password", "+PublicKey", "+Keyboard Interactive", "+GSSAPI"},
         "password,publickey,keyboard-interactive,gssapi"},
        {"unknown_dropped", "SSH2", "password,made-up,gssapi",
         {"+Password", "+GSSAPI", "-PublicKey", "-Keyboard Interactive"}, "password,gssapi"},
        {"ssh1", "SSH1", "publickey", {"+RSA", "-Password", "-TIS"}, "publickey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSH2Config* config = NewSession(c.protocol);
        ASSERT_TRUE(config);
        if (c.stored)
            config->SetAuthenticationMethods(c.stored);
        // Declared before the panel that receives its address, so it is destroyed after the panel.
        ssh2test::CountingOwner owner;
        SSH2::AuthenticationPlugin panel(&owner, 0, config, nullptr);
        EXPECT_EQ(Rows(panel.plistAuthenticationTypes), c.rows);
        EXPECT_EQ(panel.plistAuthenticationTypes->currentRow(), 0);
        // Nothing was edited, so this is a plain round trip: only unknown names may disappear.
        EXPECT_TRUE(panel.UpdateData());
        EXPECT_STREQ(config->GetAuthenticationMethods().GetString(), c.storedAfter);
    }
}

TEST_F(MethodLists, PropertiesFollowsTheCheckStateAndNeverTis)
{
    SSH2Config* config = NewSession("SSH1");
    config->SetAuthenticationMethods("password,tis-firewall");
    SSH2::AuthenticationPlugin panel(nullptr, 0, config, nullptr);
    QListWidget* list = panel.plistAuthenticationTypes;
    ASSERT_EQ(Rows(list), (std::vector<std::string>{"+Password", "+TIS", "-RSA"}));
    EXPECT_TRUE(panel.pbtnProperties->isEnabled());
    // Row 0 is current from the start, so changing its check state alone has to update the
    // Properties button, without any change of row.
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(panel.pbtnProperties->isEnabled());
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(panel.pbtnProperties->isEnabled());
    list->setCurrentRow(1);
    EXPECT_FALSE(panel.pbtnProperties->isEnabled()) << "TIS has no properties";
    // Checking a row is the other way the button could become enabled, so TIS is unchecked and
    // checked again to show that this path refuses it too.
    list->item(1)->setCheckState(Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_FALSE(panel.pbtnProperties->isEnabled());
    list->setCurrentRow(2);
    EXPECT_FALSE(panel.pbtnProperties->isEnabled()) << "unchecked";

    // Unlike the constructor, which selects row 0, Refresh() leaves no current row, and without
    // one all three buttons must be disabled.
    panel.Refresh();
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_FALSE(panel.pbtnProperties->isEnabled());
    EXPECT_FALSE(panel.pbtnAuthenticationUp->isEnabled());
    EXPECT_FALSE(panel.pbtnAuthenticationDown->isEnabled());
}

TEST_F(MethodLists, MoveButtonsFollowTheRow)
{
    // An SSH2 session lists four methods whatever is stored, so row 3 is the last one: it can move
    // up but not down.
    struct Case {
        const char* name;
        const char* stored;
        int row;
        bool up, down;
    } const cases[] = {
        {"first", "password", 0, false, true},
        {"middle", "password", 1, true, true},
        {"last", "password", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSH2Config* config = NewSession();
        config->SetAuthenticationMethods(c.stored);
        SSH2::AuthenticationPlugin panel(nullptr, 0, config, nullptr);
        panel.plistAuthenticationTypes->setCurrentRow(c.row);
        EXPECT_EQ(panel.pbtnAuthenticationUp->isEnabled(), c.up);
        EXPECT_EQ(panel.pbtnAuthenticationDown->isEnabled(), c.down);
    }
    // One row: neither way.
    SSH2::KexPlugin kex(nullptr, false, NewSession());
    // The stock rows are removed because a single row, first and last at once, is needed to see
    // both buttons disabled.
    kex.plistKex->clear();
    SSH2::AppendCheckItem(kex.plistKex, "only", true);
    kex.plistKex->setCurrentRow(0);
    EXPECT_FALSE(kex.pbtnKexUp->isEnabled());
    EXPECT_FALSE(kex.pbtnKexDown->isEnabled());

    SSH2Config* config = NewSession();
    config->SetAuthenticationMethods("password,publickey");
    SSH2::AuthenticationPlugin panel(nullptr, 0, config, nullptr);
    panel.plistAuthenticationTypes->setCurrentRow(1);
    // The selection travels with the moved row: "PublicKey" goes from row 1 to row 0 and stays
    // current, which is why Up is disabled afterwards. The stored order changes only with
    // UpdateData().
    QTest::mouseClick(panel.pbtnAuthenticationUp, Qt::LeftButton);
    EXPECT_EQ(panel.plistAuthenticationTypes->currentRow(), 0);
    EXPECT_FALSE(panel.pbtnAuthenticationUp->isEnabled());
    EXPECT_STREQ(config->GetAuthenticationMethods().GetString(), "password,publickey") << "nothing before OK";
    EXPECT_TRUE(panel.UpdateData());
    EXPECT_STREQ(config->GetAuthenticationMethods().GetString(), "publickey,password");
}

TEST_F(MethodLists, NothingCheckedIsRefusedAndNothingStored)
{
    SSH2Config* config = NewSession();
    config->SetAuthenticationMethods("password");
    config->SetKeyExchangeAlgorithms("ecdh-sha2-nistp256");
    config->SetGexMinimumSize(4096);
    // Given to the key-exchange panel alone, to tell the parents of the two warnings apart: the
    // authentication panel uses itself, the key-exchange panel the widget it was given.
    QWidget pageParent;
    SSH2::AuthenticationPlugin auth(nullptr, 0, config, nullptr);
    SSH2::KexPlugin kex(&pageParent, false, config);
    ssh2test::UncheckAll(auth.plistAuthenticationTypes);
    ssh2test::UncheckAll(kex.plistKex);
    // The refusal has to cover the size as well: whatever entry the combo now holds, the 4096 set
    // above must survive.
    kex.pcomboGexMinimumSize->setCurrentIndex(0);
    {
        // The box is modal and would block UpdateData(), so the watch presses OK and records what
        // it saw. The braces end this watch before the next one starts.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(auth.UpdateData());
        EXPECT_EQ(watch.seen().text, "At least one Authentication Method must be checked.");
        EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
        EXPECT_EQ(watch.seen().parent, &auth);
    }
    {
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(kex.UpdateData());
        EXPECT_EQ(watch.seen().text, "At least one Key Exchange Method must be checked.");
        EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
        EXPECT_EQ(watch.seen().parent, &pageParent);
    }
    EXPECT_STREQ(config->GetAuthenticationMethods().GetString(), "password");
    EXPECT_STREQ(config->GetKeyExchangeAlgorithms().GetString(), "ecdh-sha2-nistp256");
    EXPECT_EQ(config->GetGexMinimumSize(), 4096u);
}

TEST_F(MethodLists, KexListShowsTheStoredMethodsFirst)
{
    SSH2Config* config = NewSession();
    // Display names leave out part of the stored ones: this is shown as "diffie-hellman-group14",
    // and the row "diffie-hellman" is stored as "diffie-hellman-group1-sha1".
    config->SetKeyExchangeAlgorithms("diffie-hellman-group14-sha1");
    SSH2::KexPlugin kex(nullptr, true, config);
    EXPECT_EQ(Rows(kex.plistKex),
              (std::vector<std::string>{"+diffie-hellman-group14", "-ecdh-sha2-nistp521", "-ecdh-sha2-nistp384",
                                        "-ecdh-sha2-nistp256", "-diffie-hellman-group-exchange-sha256",
                                        "-diffie-hellman-group", "-diffie-hellman"}));
    EXPECT_TRUE(kex.plistKex->isEnabled()) << "the list stays editable when the page is locked";
    ssh2test::SetChecked(kex.plistKex, "diffie-hellman", true);
    // Row 6 is the last, "diffie-hellman". Moving it to row 5 passes only the unchecked
    // "diffie-hellman-group", so the saved list has group14 first and group1 second, with the
    // unchecked rows left out.
    kex.plistKex->setCurrentRow(6);
    QTest::mouseClick(kex.pbtnKexUp, Qt::LeftButton);
    EXPECT_TRUE(kex.UpdateData());
    EXPECT_STREQ(config->GetKeyExchangeAlgorithms().GetString(),
                 "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1");
}

TEST_F(MethodLists, GexMinimumSizeSelectsTheSmallestListedSizeNotBelowIt)
{
    struct Case {
        // A size between two entries goes up to the next one, so 2049 shows "3072", while a listed
        // size shows itself. 512 and 9000, below 1024 and above 8192, both show "2048".
        uint32_t stored;
        const char* shown;
    } const cases[] = {{512, "2048"}, {1024, "1024"}, {2048, "2048"}, {2049, "3072"}, {8192, "8192"}, {9000, "2048"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SSH2Config* config = NewSession();
        config->SetGexMinimumSize(c.stored);
        SSH2::KexPlugin kex(nullptr, false, config);
        EXPECT_EQ(kex.pcomboGexMinimumSize->count(), 8);
        EXPECT_EQ(kex.pcomboGexMinimumSize->currentText().toStdString(), c.shown);
        EXPECT_TRUE(kex.UpdateData());
        // What gets stored is the shown entry, not the old number: a session holding 2049 holds
        // 3072 after UpdateData().
        EXPECT_EQ(config->GetGexMinimumSize(), QString(c.shown).toUInt());
    }
}

// Which dialog Properties opens, by its object name.
TEST_F(MethodLists, PropertiesOpensEachMethodsDialog)
{
    // The dialog depends on more than the method: "Password" opens its properties dialog for SSH2
    // in mode 0, but the local password dialog in mode 3 or for SSH1. `ownerAnswer` is what the
    // panel's owner replies when asked; a false reply for PublicKey means that no dialog opens.
    struct Case {
        const char* name;
        const char* protocol;
        int mode;
        const char* method;  // display name
        const char* dialog;  // null: none opens
        bool ownerAnswer;
    } const cases[] = {
        {"password", "SSH2", 0, "Password", "PasswordPropertiesDialogClass", true},
        {"password_mode3", "SSH2", 3, "Password", "ChangeLocalPasswordDialogClass", true},
        {"password_ssh1", "SSH1", 0, "Password", "ChangeLocalPasswordDialogClass", true},
        {"keyboard", "SSH2", 0, "Keyboard Interactive", "ChangeLocalPasswordDialogClass", true},
        {"publickey", "SSH2", 0, "PublicKey", "AuthPublicKeyPropertiesDialog", true},
        {"publickey_refused", "SSH2", 0, "PublicKey", nullptr, false},
        {"rsa_ssh1", "SSH1", 0, "RSA", "SessionSSH1PublicKeyDialog", true},
        {"gssapi", "SSH2", 0, "GSSAPI", "GssapiPropertiesDialogClass", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSH2Config* config = NewSession(c.protocol);
        ssh2test::CountingOwner owner;
        owner.answer = c.ownerAnswer;
        ssh2test::RecordingUploader uploader;
        SSH2::AuthenticationPlugin panel(&owner, c.mode, config, &uploader);
        QString opened;
        // The dialog runs inside ShowAuthMethodProperties(), so it must be rejected from here for
        // that call to return. `opened` stays empty if nothing appears.
        twtest::ModalWatch watch([&](QDialog* d) {
            opened = d->objectName();
            d->reject();
        });
        panel.ShowAuthMethodProperties(c.mode, c.method, &uploader, &panel);
        EXPECT_EQ(opened.toStdString(), c.dialog ? c.dialog : "");
        // The owner is asked once for the two key methods, also when it refuses, and not at all
        // for the others. The std::string conversions make this compare text instead of pointers.
        EXPECT_EQ(owner.calls, std::string(c.method) == "PublicKey" || std::string(c.method) == "RSA" ? 1 : 0);
    }
}

TEST_F(MethodLists, DISABLED_Screens)
{
    SSH2Config* config = NewSession();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Built without a parent; addWidget() on the host's layout makes the host its parent, which
    // then deletes it.
    auto* auth = new SSH2::AuthenticationPlugin(nullptr, 0, config, nullptr);
    auto* kex = new SSH2::KexPlugin(&host, false, config);
    layout->addWidget(auth);
    layout->addWidget(kex);
    twtest::ShowAndSaveScreenshot(&host, "ssh2_method_lists");
}

TEST_F(MethodLists, ScreensUnderXvfb)
{
    // The picture name must match the one saved by DISABLED_Screens.
    twtest::RunScreenshotsUnderXvfb("MethodLists.DISABLED_Screens", {"ssh2_method_lists"});
}

}  // namespace
