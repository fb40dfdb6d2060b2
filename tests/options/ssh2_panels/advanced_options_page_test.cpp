// The advanced SSH page: stored lists shown checked first, the question
// before "None" is taken, the refusals, the compression and level, the two
// boxes, the locked modes and an SSH1 session.
#include "options/ssh2_panels/advanced_options_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QToolButton>

#include "screenshot_support.h"
#include "ssh2_panel_support.h"

using ssh2test::Rows;

namespace {

// Builds the advanced SSH page on a fresh session, changes its widgets, calls UpdateData and reads
// the session back. The page shows stored algorithms checked and in stored order, ahead of the
// unchecked rest, and writes back only the checked ones in row order. UpdateData returns false and
// leaves the stored cipher and MAC lists alone when a list is empty or the question about "None"
// is answered with No. Message boxes are modal, so a watch or a queued step has to be in place
// before UpdateData is called. Rows gives each list entry as text, with + for checked and - for
// unchecked.
class AdvancedPage : public ssh2test::Sessions {};

TEST_F(AdvancedPage, StoredCiphersComeFirstAndNoneLast)
{
    SSH2Config* config = NewSession();
    config->SetCipherList("aes128-ctr,3des-cbc");
    config->SetMacList("hmac-sha2-256");
    SSH2AdvancedOptionsPage page(false, config, false);
    EXPECT_EQ(page.windowTitle(), "Advanced:SSH2 Advanced Options");
    EXPECT_EQ(Rows(page.pListCipher),
              (std::vector<std::string>{"+AES-128-CTR", "+3DES", "-AES-256-CTR", "-AES-192-CTR", "-AES-256", "-AES-192",
                                        "-AES-128", "-Twofish", "-Blowfish", "-RC4", "-None"}));
    // The weak MACs (96-bit, MD5) after every strong one.
    EXPECT_EQ(Rows(page.pListMAC), (std::vector<std::string>{"+SHA2-256", "-SHA2-512", "-SHA1", "-UMAC-64", "-SHA1-96",
                                                             "-MD5", "-MD5-96", "-None"}));
    // The first row is current from the start, which is why Up is off and Down is on.
    EXPECT_EQ(page.pListCipher->currentRow(), 0);
    EXPECT_FALSE(page.pbtnCipherUp->isEnabled());
    EXPECT_TRUE(page.pbtnCipherDown->isEnabled());
    // Moves AES-128-CTR below 3DES, so "aes128-ctr,3des-cbc" is stored as "3des-cbc,aes128-ctr":
    // the order of the rows is the order of preference that gets saved.
    QTest::mouseClick(page.pbtnCipherDown, Qt::LeftButton);
    EXPECT_TRUE(page.UpdateData());
    EXPECT_STREQ(config->GetCipherList().GetString(), "3des-cbc,aes128-ctr");
    EXPECT_STREQ(config->GetMacList().GetString(), "hmac-sha2-256");
}

TEST_F(AdvancedPage, NoneAsksOneQuestionAndNoKeepsThePage)
{
    const QString cipher = "If no cipher is used, data sent to and from the server will NOT be encrypted.\n"
                           "If you are using password authentication, your password will NOT be encrypted.";
    const QString mac = "If no MAC is used, your session will be susceptible to packet insertion attacks.";
    // Checking "None" in both lists must still raise a single question, which then carries both
    // warnings.
    struct Case {
        const char* name;
        bool cipherNone, macNone;
        QMessageBox::StandardButton answer;
        bool stores;
    } const cases[] = {
        {"cipher_no", true, false, QMessageBox::No, false},
        {"both_no", true, true, QMessageBox::No, false},
        {"mac_yes", false, true, QMessageBox::Yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSH2Config* config = NewSession();
        config->SetCipherList("aes128-ctr");
        config->SetMacList("hmac-sha1");
        SSH2AdvancedOptionsPage page(false, config, false);
        ssh2test::SetChecked(page.pListCipher, "None", c.cipherNone);
        ssh2test::SetChecked(page.pListMAC, "None", c.macNone);
        twtest::MessageBoxWatch watch(c.answer);
        EXPECT_EQ(page.UpdateData(), c.stores);
        // One box in every case; the two text checks below show that it names only the lists in
        // which "None" was checked.
        ASSERT_EQ(watch.all().size(), 1u);
        const QString& text = watch.seen().text;
        EXPECT_EQ(text.contains(cipher), c.cipherNone);
        EXPECT_EQ(text.contains(mac), c.macNone);
        EXPECT_TRUE(text.trimmed().endsWith("Do you want to use these settings anyway?")) << text.toStdString();
        EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
        EXPECT_EQ(watch.seen().buttons, (std::vector<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
        // With No as the default, pressing Enter keeps the page open and the stored lists as they
        // were.
        EXPECT_EQ(watch.seen().defaultButton, QMessageBox::No);
        EXPECT_STREQ(config->GetCipherList().GetString(), "aes128-ctr");
        // On Yes, "None" is saved after the real choice, giving "hmac-sha1,none". On No, nothing
        // is written.
        EXPECT_STREQ(config->GetMacList().GetString(), c.stores ? "hmac-sha1,none" : "hmac-sha1");
    }
}

TEST_F(AdvancedPage, AnEmptyListIsRefused)
{
    for (bool ciphers : {true, false}) {
        SCOPED_TRACE(ciphers ? "ciphers" : "macs");
        SSH2Config* config = NewSession();
        config->SetCipherList("aes128-ctr");
        config->SetMacList("hmac-sha1");
        SSH2AdvancedOptionsPage page(false, config, false);
        // One list is emptied at a time, so each refusal can be matched to its own message.
        ssh2test::UncheckAll(ciphers ? page.pListCipher : page.pListMAC);
        page.pcomboCompression->setCurrentText("None");
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(page.UpdateData());
        EXPECT_EQ(watch.seen().text.toStdString(),
                  ciphers ? "You must select at least one cipher." : "You must select at least one MAC.");
        EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
        EXPECT_STREQ(config->GetCipherList().GetString(), "aes128-ctr");
        EXPECT_STREQ(config->GetMacList().GetString(), "hmac-sha1");
    }
}

TEST_F(AdvancedPage, CompressionLevelAndTheTwoBoxes)
{
    struct Case {
        const char* name;
        const char* stored;  // compression list
        const char* shown;
        const char* choose;  // null: keep
        bool levelEnabled;
        const char* storedAfter;
    } const cases[] = {
        {"zlib", "zlib,none", "zlib", nullptr, true, "zlib,none"},
        {"none", "none", "None", nullptr, false, "none"},
        {"openssh", "none", "None", "zlib@openssh.com", true, "zlib@openssh.com"},
        {"unknown_first", "lz4,zlib", "zlib@openssh.com", nullptr, true, "zlib@openssh.com"},
        {"to_none", "zlib", "zlib", "None", false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSH2Config* config = NewSession();
        config->SetCompressionList(c.stored);
        SSH2AdvancedOptionsPage page(false, config, false);
        EXPECT_EQ(page.pcomboCompression->currentText().toStdString(), c.shown);
        if (c.choose)
            page.pcomboCompression->setCurrentText(c.choose);
        // Checked before UpdateData: the level box follows the choice at once and is off only for
        // "None".
        EXPECT_EQ(page.pspinBoxLevel->isEnabled(), c.levelEnabled);
        EXPECT_TRUE(page.UpdateData());
        EXPECT_STREQ(config->GetCompressionList().GetString(), c.storedAfter);
    }
    SSH2Config* config = NewSession();
    // zlib levels end at 9, so 12 cannot be shown as it stands.
    config->SetCompressionLevel(12);
    SSH2AdvancedOptionsPage page(false, config, false);
    EXPECT_EQ(page.pspinBoxLevel->value(), 5) << "an out-of-range level reads as the default";

    // The stored numbers differ from Qt's own, where PartiallyChecked is 1 and Checked is 2. A
    // plain cast between the two would swap these states.
    struct Forward {
        Qt::CheckState state;
        int stored;
    } const forwards[] = {{Qt::Unchecked, 0}, {Qt::Checked, 1}, {Qt::PartiallyChecked, 2}};
    for (const Forward& f : forwards) {
        SCOPED_TRACE(f.stored);
        SSH2Config* session = NewSession();
        // Starts from a value other than the expected one (1 for the case 0, and 0 for the cases 1
        // and 2), so the check fails unless UpdateData really writes.
        session->SetAgentForwarding(f.stored == 0 ? 1 : 0);
        SSH2AdvancedOptionsPage p(false, session, false);
        p.pchkEnableOpenSSHForwarding->setCheckState(f.state);
        EXPECT_TRUE(p.UpdateData());
        EXPECT_EQ(session->GetAgentForwarding(), f.stored);
        // A second page on the same session proves that the stored number leads back to the same
        // check state.
        SSH2AdvancedOptionsPage again(false, session, false);
        EXPECT_EQ(again.pchkEnableOpenSSHForwarding->checkState(), f.state);
    }
}

TEST_F(AdvancedPage, ForceCloseIsHiddenInTheFileClientAndLeftAlone)
{
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "file client" : "terminal client");
        SSH2Config* config = NewSession();
        config->SetForceCloseOnExit(true);
        SSH2AdvancedOptionsPage page(false, config, hide);
        // A child widget reports itself visible only once its window is shown, so without this the
        // check for the visible case would fail.
        page.show();
        EXPECT_EQ(page.pchkForceCloseOnExit->isVisible(), !hide);
        page.pchkForceCloseOnExit->setChecked(false);
        EXPECT_TRUE(page.UpdateData());
        // The box is unchecked in both runs, but the session keeps true when the box is hidden and
        // turns to false when it is shown.
        EXPECT_EQ(config->GetForceCloseOnExit(), hide) << "hidden: untouched";
    }
}

TEST_F(AdvancedPage, LockedDisablesTheListsButNotTheBoxes)
{
    SSH2Config* config = NewSession();
    config->SetCompressionList("zlib");
    config->SetAgentForwarding(0);
    SSH2AdvancedOptionsPage page(true, config, false);
    for (QWidget* w : std::initializer_list<QWidget*>{page.pListCipher, page.pListMAC, page.pbtnCipherUp,
                                                      page.pbtnCipherDown, page.pbtnMACUp, page.pbtnMACDown,
                                                      page.pcomboCompression, page.pspinBoxLevel})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // No row is current when locked, unlike the editable page, which starts on row 0.
    EXPECT_EQ(page.pListCipher->currentRow(), -1);
    EXPECT_TRUE(page.pchkEnableOpenSSHForwarding->isEnabled());
    EXPECT_TRUE(page.pchkForceCloseOnExit->isEnabled());
    page.pchkEnableOpenSSHForwarding->setCheckState(Qt::Checked);
    page.pchkForceCloseOnExit->setChecked(true);
    // Locking does not turn saving off: the two boxes that stay enabled are still written to the
    // session.
    EXPECT_TRUE(page.UpdateData());
    EXPECT_EQ(config->GetAgentForwarding(), 1);
    EXPECT_TRUE(config->GetForceCloseOnExit());
}

TEST_F(AdvancedPage, Ssh1ShowsItsOwnEntries)
{
    SSH2Config* config = NewSession("SSH1");
    config->SetCipherList("3des-cbc");
    config->SetCompressionList("zlib");
    SSH2AdvancedOptionsPage page(false, config, false);
    EXPECT_EQ(page.windowTitle(), "Advanced:SSH1 Advanced Options");
    // The list holds the SSH1 ciphers only, with no AES entry, and the stored 3DES again comes
    // first and checked.
    EXPECT_EQ(Rows(page.pListCipher),
              (std::vector<std::string>{"+3DES", "-Blowfish", "-RC4", "-DES", "-None"}));
    EXPECT_EQ(page.pgroupMAC->title(), "&MAC (SSH2 Only):");
    EXPECT_FALSE(page.pListMAC->isEnabled());
    // SSH1 has a fixed integrity check, so the list is reduced to one disabled entry that only
    // names it.
    ASSERT_EQ(page.pListMAC->count(), 1);
    EXPECT_EQ(page.pListMAC->item(0)->text(), "32-bit CRC");
    std::vector<std::string> entries;
    for (int i = 0; i < page.pcomboCompression->count(); ++i)
        entries.push_back(page.pcomboCompression->itemText(i).toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"None", "zlib"})) << "every entry converts for SSH1";
    EXPECT_EQ(page.pcomboCompression->currentText(), "zlib");
    // Even with this entry checked, saving has to succeed, as it is not one of the MACs a user can
    // choose.
    page.pListMAC->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(page.UpdateData());
    EXPECT_STREQ(config->GetCompressionList().GetString(), "zlib,none");
}

// The DISABLED_ prefix keeps this out of a normal run; the test below starts it by name under
// Xvfb.
TEST_F(AdvancedPage, DISABLED_Screens)
{
    SSH2Config* config = NewSession();
    SSH2AdvancedOptionsPage ssh2(false, config, false);
    twtest::ShowAndSaveScreenshot(&ssh2, "ssh2_advanced");
    SSH2AdvancedOptionsPage locked(true, config, true);
    twtest::ShowAndSaveScreenshot(&locked, "ssh2_advanced_locked");
    SSH2AdvancedOptionsPage ssh1(false, NewSession("SSH1"), false);
    twtest::ShowAndSaveScreenshot(&ssh1, "ssh1_advanced");
    ssh2test::SetChecked(ssh2.pListCipher, "None", true);
    // Queued before UpdateData, which waits in the question raised by the checked "None". Escape
    // closes that question after the picture is taken, so the call can return.
    twtest::Later([] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            twtest::SaveScreenshot(box, "ssh2_insecure_question");
            twtest::PressEscape(box);
        }
    }, 150);
    ssh2.UpdateData();
}

TEST_F(AdvancedPage, ScreensUnderXvfb)
{
    // The names must match those saved by the disabled test, including the one taken from inside
    // the queued step.
    twtest::RunScreenshotsUnderXvfb("AdvancedPage.DISABLED_Screens",
                                    {"ssh2_advanced", "ssh2_advanced_locked", "ssh1_advanced", "ssh2_insecure_question"});
}

}  // namespace
