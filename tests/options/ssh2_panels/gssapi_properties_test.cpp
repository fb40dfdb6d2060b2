// The GSSAPI properties: the stored method, delegation and principal name
// shown and written back, the FQDN warning, the advanced part opening and
// closing, and a configuration without the interface.
#include "options/ssh2_panels/gssapi_properties.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "connection/config/ssh2_config_interfaces.h"
#include "screenshot_support.h"
#include "ssh/settings/ssh2_global_config.h"
#include "ssh2_panel_support.h"
#include "../../connection/connection_test_support.h"

namespace {

// Drives SSH2::GssapiPropertiesDialog against a session's GSSAPI configuration. A typical test
// sets values on the interface that Config() returns, builds the dialog on it, works the widgets,
// clicks OK through Ok() and reads the same interface back. The FQDN test also depends on a
// suppress flag in the global configuration, which outlives a session, so each of its cases starts
// by clearing it. The last test goes through a saved session instead and looks for the resulting
// keys in the written file.
class Gssapi : public ssh2test::Sessions {
protected:
    // Each call goes through NewSession again, so a test keeps the returned pointer for its later
    // reads instead of calling this twice.
    IAuthenticationConfigGssapi* Config()
    {
        SSH2Config* config = NewSession();
        return QueryHeldInterface<IAuthenticationConfigGssapi>(static_cast<ISSH2ConnectConfig*>(config),
                                                             IID_IAuthenticationConfigGssapi);
    }
    // The getter fills an out parameter; copying it into a std::string lets EXPECT_EQ compare the
    // text.
    static std::string Spn(IAuthenticationConfigGssapi* g)
    {
        VString spn;
        g->GetServicePrincipalName(&spn);
        return spn.GetString();
    }
    // Clicking the real button runs the dialog's own OK handling, the FQDN warning included, which
    // can leave the dialog open.
    static void Ok(SSH2::GssapiPropertiesDialog& d) { d.pboxOkCancel->button(QDialogButtonBox::Ok)->click(); }
};

TEST_F(Gssapi, StoredValuesAreShownAndWrittenBack)
{
    // Each case goes from stored text to shown entry to text stored by OK. An unknown value is not
    // kept: "made-up" is shown as "Auto Detect" and comes back as "auto-detect". Case is
    // normalised too, so "FULL" is shown as "Full" and stored as "full".
    struct Case {
        const char* name;
        const char* method;
        const char* delegation;
        const char* shownMethod;
        const char* shownDelegation;
        const char* storedMethod;
        const char* storedDelegation;
    } const cases[] = {
        {"upper_case", "GSSAPI", "FULL", "GSSAPI", "Full", "gssapi", "full"},
        {"unknown", "made-up", "some", "Auto Detect", "None", "auto-detect", "none"},
        {"kerberos", "gss-ms-kerberos", "limited", "MS Kerberos", "Limited", "gss-ms-kerberos", "limited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IAuthenticationConfigGssapi* g = Config();
        ASSERT_TRUE(g);
        g->SetGssapiMethod(c.method);
        g->SetGssapiDelegation(c.delegation);
        SSH2::GssapiPropertiesDialog dialog(g, nullptr);
        EXPECT_EQ(dialog.pcomboMethod->currentText().toStdString(), c.shownMethod);
        EXPECT_EQ(dialog.pcomboDelegation->currentText().toStdString(), c.shownDelegation);
        // No combo was touched, so OK has to write the value belonging to the shown entry, even
        // where it differs from what was stored.
        Ok(dialog);
        EXPECT_STREQ(g->GetGssapiMethod().GetString(), c.storedMethod);
        EXPECT_STREQ(g->GetGssapiDelegation().GetString(), c.storedDelegation);
    }
}

TEST_F(Gssapi, TheDefaultSpnAndAManualOne)
{
    IAuthenticationConfigGssapi* g = Config();
    EXPECT_EQ(Spn(g), "host@$(HOST)");
    SSH2::GssapiPropertiesDialog dialog(g, nullptr);
    EXPECT_FALSE(dialog.pchkManualSpn->isChecked());
    EXPECT_FALSE(dialog.peditSpn->isEnabled());
    EXPECT_FALSE(dialog.plabelFormat->isEnabled());
    dialog.pchkManualSpn->click();
    EXPECT_TRUE(dialog.peditSpn->isEnabled());
    // The box stays checked with an empty field, a different state from an unchecked box, yet both
    // give the default name.
    dialog.peditSpn->clear();
    Ok(dialog);
    EXPECT_EQ(Spn(g), "host@$(HOST)") << "an empty manual SPN is the default";

    // A stored name of its own makes a new dialog start in manual mode, with the field enabled and
    // filled.
    g->SetGssapiSpn("host@server@REALM");
    SSH2::GssapiPropertiesDialog manual(g, nullptr);
    EXPECT_TRUE(manual.pchkManualSpn->isChecked());
    EXPECT_EQ(manual.peditSpn->text(), "host@server@REALM");
    EXPECT_TRUE(manual.peditSpn->isEnabled());
    Ok(manual);
    EXPECT_EQ(Spn(g), "host@server@REALM");
}

TEST_F(Gssapi, AnFqdnSpnIsWarnedAboutOnce)
{
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    // `warnings` is how many boxes must appear. A null `stored` stands for a refused warning: the
    // dialog stays open and the configuration still answers the default "host@$(HOST)".
    struct Case {
        const char* name;
        bool manual;
        bool accept;
        bool suppress;
        int warnings;
        const char* stored;
    } const cases[] = {
        {"ok", true, true, false, 1, "host@$(FQDN)"},
        {"cancel_keeps_the_dialog", true, false, false, 1, nullptr},
        {"suppressed_from_now_on", true, true, true, 1, "host@$(FQDN)"},
        {"unchecked_is_the_default", false, true, false, 0, "host@$(HOST)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is global and the "suppressed_from_now_on" case sets it, so without this reset
        // the next case would read true at its last check.
        global->SetSuppressFqdnWarning(false);
        IAuthenticationConfigGssapi* g = Config();
        SSH2::GssapiPropertiesDialog dialog(g, nullptr);
        // The text is entered while the box is checked and only then is the box put into the
        // case's state. The unchecked case therefore still has the FQDN text in its field, and OK
        // must ignore it without a warning.
        dialog.pchkManualSpn->setChecked(true);
        dialog.peditSpn->setText("host@$(FQDN)");
        dialog.pchkManualSpn->setChecked(c.manual);
        int warnings = 0;
        // The warning opens while the OK click is still running, so the answer has to come from
        // this callback. The name check lets other dialogs pass uncounted, such as the one under
        // test.
        twtest::ModalWatch watch([&](QDialog* d) {
            if (d->objectName() != "WarningDialog")
                return;
            ++warnings;
            d->findChild<QCheckBox*>("pchkSuppressWarning")->setChecked(c.suppress);
            d->findChild<QDialogButtonBox*>("pboxOkCancel")
                ->button(c.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        dialog.open();
        Ok(dialog);
        QApplication::processEvents();
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(dialog.isVisible(), c.stored == nullptr) << "a refused warning keeps the dialog";
        EXPECT_EQ(Spn(g), c.stored ? c.stored : "host@$(HOST)");
        EXPECT_EQ(global->IsSuppressFqdnWarning(), c.suppress);
        // After a refusal the typed name must still be there for the user to correct.
        if (!c.stored) {
            EXPECT_EQ(dialog.peditSpn->text(), "host@$(FQDN)");
        }
        // The refused case is still open here; closing it keeps it from reaching into the next
        // round.
        dialog.reject();
    }
    // The flag outlives this test, so it ends cleared whatever the last case left behind.
    global->SetSuppressFqdnWarning(false);
}

TEST_F(Gssapi, AdvancedOpensAndClosesBackToTheCollapsedSize)
{
    SSH2::GssapiPropertiesDialog dialog(Config(), nullptr);
    // isVisible() is false for the children of a window that is not shown, and the size is only
    // worth comparing after the pending layout events have run.
    dialog.show();
    QApplication::processEvents();
    QSize collapsed = dialog.size();
    EXPECT_FALSE(dialog.pgroupSpn->isVisible());
    EXPECT_EQ(dialog.pbtnAdvanced->text(), "Advanced >>");
    // The second round catches a collapsed size that drifts: both times the dialog must return to
    // exactly the size measured before the first click.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dialog.pbtnAdvanced->click();
        QApplication::processEvents();
        EXPECT_TRUE(dialog.pgroupSpn->isVisible());
        EXPECT_EQ(dialog.pbtnAdvanced->text(), "<< Advanced");
        EXPECT_GT(dialog.size().height(), collapsed.height());
        dialog.pbtnAdvanced->click();
        QApplication::processEvents();
        EXPECT_FALSE(dialog.pgroupSpn->isVisible());
        EXPECT_EQ(dialog.pbtnAdvanced->text(), "Advanced >>");
        EXPECT_EQ(dialog.size(), collapsed);
    }
}

TEST_F(Gssapi, WithoutTheInterfaceNothingIsEditedOrWritten)
{
    // With a null interface the dialog still has to build, show "Auto Detect" with its inputs
    // disabled, and close on OK although there is nothing to write to.
    SSH2::GssapiPropertiesDialog dialog(nullptr, nullptr);
    EXPECT_FALSE(dialog.pcomboMethod->isEnabled());
    EXPECT_FALSE(dialog.pcomboDelegation->isEnabled());
    EXPECT_FALSE(dialog.pchkManualSpn->isEnabled());
    EXPECT_EQ(dialog.pcomboMethod->currentText(), "Auto Detect");
    dialog.open();
    Ok(dialog);
    EXPECT_FALSE(dialog.isVisible());
}

// The DISABLED_ prefix keeps GoogleTest from running this in a normal pass; ScreensUnderXvfb
// refers to it by its full name.
TEST_F(Gssapi, DISABLED_Screens)
{
    SSH2::GssapiPropertiesDialog dialog(Config(), nullptr);
    twtest::ShowAndSaveScreenshot(&dialog, "gssapi_collapsed");
    dialog.pbtnAdvanced->click();
    twtest::ShowAndSaveScreenshot(&dialog, "gssapi_expanded");
}

TEST_F(Gssapi, ScreensUnderXvfb)
{
    // The test name and both picture names repeat the strings used in DISABLED_Screens, so a
    // rename has to be made in both places.
    twtest::RunScreenshotsUnderXvfb("Gssapi.DISABLED_Screens", {"gssapi_collapsed", "gssapi_expanded"});
}

}  // namespace

namespace {

// Saved as the session options dialog saves: the keys of the file.
TEST(GssapiSaved, TheChoicesAreTheSessionsKeys)
{
    conntest::SavedSession saved;
    SFTPConfig* config = saved.Load(22, "alice");
    auto* g = static_cast<IAuthenticationConfigGssapi*>(config);
    SSH2::GssapiPropertiesDialog dialog(g, nullptr);
    dialog.pcomboMethod->setCurrentText("MS Kerberos");
    dialog.pcomboDelegation->setCurrentText("Limited");
    dialog.pchkManualSpn->setChecked(true);
    dialog.peditSpn->setText("host@$(HOST)@EXAMPLE");
    dialog.pboxOkCancel->button(QDialogButtonBox::Ok)->click();
    std::string ini = saved.SaveAndRead();
    // Each needle starts inside the quoted key and runs through "=" into the value, so it ties a
    // value to its key without depending on what precedes the key on the line.
    for (const char* line : {"GSSAPI Method\"=gss-ms-kerberos", "GSSAPI Delegation\"=limited",
                             "GSSAPI SPN\"=host@$(HOST)@EXAMPLE"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

}  // namespace
