// The confirmations of risky SSH settings: sessions without a cipher or a
// MAC, and a principal name found through DNS, with the warning the user
// can suppress.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "connection/dialogs/option_confirmations.h"
#include "connection/dialogs/warning_dialog.h"
#include "ssh/settings/ssh2_global_config.h"
#include "../connection_test_support.h"

namespace {

using conntest::DialogAnswerer;

// The expected wording is spelled out here, so a change to the dialog's text fails the test. Each
// paragraph ends in one line break and the cases join them with two more, which makes two blank
// lines between paragraphs.
const char kNoCipher[] = "If no cipher is used, data sent to and from the server will NOT be encrypted.\n"
                         "If you are using password authentication, your password will NOT be encrypted.\n";
const char kNoMac[] = "If no MAC is used, your session will be susceptible to packet insertion attacks.\n";
const char kQuestion[] = "Do you want to use these settings anyway?\n";

class OptionConfirmations : public ::testing::Test {
protected:
    // The message boxes need a widget application. StartWidgetRuntime creates it only when there
    // is none, so it can run before each test.
    void SetUp() override { conntest::StartWidgetRuntime(); }
};

TEST_F(OptionConfirmations, WeakAlgorithmsNameWhatIsMissingAndOnlyNoRefuses)
{
    // Each row gives the two flags, the button the user presses, the expected return value and the
    // full text. The third row sets both flags and expects the cipher paragraph before the MAC
    // one, with the question once at the end.
    struct Case {
        const char* name;
        bool noCipher, noMac;
        QMessageBox::StandardButton answer;
        bool accepted;
        std::string text;
    } cases[] = {
        {"no cipher, yes", true, false, QMessageBox::Yes, true, std::string(kNoCipher) + "\n\n" + kQuestion},
        {"no MAC, no", false, true, QMessageBox::No, false, std::string(kNoMac) + "\n\n" + kQuestion},
        {"neither, yes", true, true, QMessageBox::Yes, true,
         std::string(kNoCipher) + "\n\n" + kNoMac + "\n\n" + kQuestion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QAbstractButton* defaultButton = nullptr;
        QAbstractButton* no = nullptr;
        // The answerer has to exist before the call, because the confirmation blocks in its own
        // modal loop and the answerer's 10 ms timer fires inside it. All properties are read
        // before the click, which ends the box.
        DialogAnswerer answerer([&](QWidget* dialog, const std::string&) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            text = box->text().toStdString();
            icon = box->icon();
            defaultButton = box->defaultButton();
            no = box->button(QMessageBox::No);
            box->button(c.answer)->click();
        });
        EXPECT_EQ(ConfirmWeakAlgorithms(c.noCipher, c.noMac), c.accepted);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(icon, QMessageBox::Warning);
        // Both pointers were taken while the box was open. They are only compared here, not
        // followed, as the box may be gone by now.
        EXPECT_EQ(defaultButton, no) << "No is the default";
    }
}

TEST_F(OptionConfirmations, APrincipalFoundThroughDnsIsWarnedAboutUnlessSuppressed)
{
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    // Only the exact "$(FQDN)" brings up the warning; "$(HOST)" and "$(fqdn)" are accepted
    // silently. The last row shows that the tick counts even when the user cancels: the call
    // refuses, yet the warning is suppressed from then on.
    struct Case {
        const char* name;
        const char* spn;
        bool suppressedBefore;
        bool tick;         // "Do not show this message again."
        bool ok;           // else Cancel
        bool shown;
        bool accepted;
        bool suppressedAfter;
    } cases[] = {
        {"host variable", "host@$(HOST)", false, false, false, false, true, false},
        {"lower-case fqdn", "host@$(fqdn)", false, false, false, false, true, false},
        {"suppressed", "host@$(FQDN)", true, false, false, false, true, true},
        {"ok", "host@$(FQDN)", false, false, true, true, true, false},
        {"ticked then cancel", "host@$(FQDN)", false, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag lives in the global configuration, so each row sets its own starting value
        // instead of inheriting what the row before it left.
        global->SetSuppressFqdnWarning(c.suppressedBefore);
        std::string title, message;
        DialogAnswerer answerer([&](QWidget* dialog, const std::string& name) {
            ASSERT_EQ(name, "WarningDialog");
            title = dialog->windowTitle().toStdString();
            message = dialog->findChild<QLabel*>("plabelMessage")->text().toStdString();
            EXPECT_FALSE(dialog->findChild<QCheckBox*>("pchkSuppressWarning")->isChecked());
            dialog->findChild<QCheckBox*>("pchkSuppressWarning")->setChecked(c.tick);
            auto* box = dialog->findChild<QDialogButtonBox*>("pboxOkCancel");
            box->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(ConfirmInsecureDnsSpn(nullptr, c.spn, global), c.accepted);
        // The condition stays false, so this simply runs the event loop for 20 ms. That leaves the
        // answerer time to poll and record a dialog that appears late, which matters for the rows
        // that expect none.
        twtest::PumpUntil([] { return false; }, 20);
        EXPECT_EQ(!answerer.seen.empty(), c.shown);
        EXPECT_EQ(global->IsSuppressFqdnWarning(), c.suppressedAfter);
        if (c.shown) {
            EXPECT_EQ(title, "Insecure DNS");
            // One line per paragraph: the plain line breaks go, the forced
            // ones stay.
            EXPECT_EQ(message.rfind("This session is currently configured to use DNS in order to automatically", 0),
                      0u)
                << message;
            // This break and the one before "It is strongly recommended" are the forced ones that
            // must remain in the label.
            EXPECT_NE(message.find("without detection.\n"), std::string::npos) << message;
            EXPECT_NE(message.find("\nIt is strongly recommended"), std::string::npos) << message;
        }
    }
    // The last row leaves the warning suppressed, which would otherwise reach later tests in the
    // same process.
    global->SetSuppressFqdnWarning(false);
}

}  // namespace
