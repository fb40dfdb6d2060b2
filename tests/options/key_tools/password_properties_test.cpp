// The password properties of a session: "********" for a stored password,
// the two entries compared, the password kept, forgotten or replaced, and
// a read-only panel while the configuration passphrase is unavailable.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "connection/connection_test_support.h"
#include "screenshot_support.h"
#include "options/key_tools/password_properties.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

using SSH2::CommonChangePasswordPlugin;

namespace {

class RecordingUploader : public SSH2::IUploadPublicKey {
public:
    void UploadPublicKey(const char* keyFilePath, bool, QWidget* parent) override
    {
        calls.push_back(keyFilePath ? keyFilePath : "(none)");
        lastParent = parent;
    }
    std::vector<std::string> calls;
    QWidget* lastParent = nullptr;
};

struct StoreCase {
    const char* name;
    const char* stored;  // null: no password stored
    std::function<void(CommonChangePasswordPlugin*)> act;
    bool closes;
    bool savedAfter;
    const char* passwordAfter;
};
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

void Focus(QWidget* w)
{
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

void TypeInto(QLineEdit* edit, const char* text)
{
    Focus(edit);
    QTest::keyClicks(edit, text);
}

class PasswordProperties : public ::testing::TestWithParam<StoreCase> {
protected:
    SFTPConfig* Load(const char* stored)
    {
        SFTPConfig* config = saved.Load(22, "alice");
        // Each run starts from what the case names, not from the last run's.
        config->SetPassword(stored);
        return config;
    }
    conntest::SavedSession saved;
};

TEST_P(PasswordProperties, OkWritesWhatThePanelHolds)
{
    const StoreCase& c = GetParam();
    for (bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "remote");
        SFTPConfig* config = Load(c.stored);
        RecordingUploader uploader;
        std::unique_ptr<VDialog> dialog;
        CommonChangePasswordPlugin* panel;
        QDialogButtonBox* buttons;
        if (local) {
            auto* d = new SSH2::ChangeLocalPasswordDialog(config, nullptr);
            panel = d->GetPanel();
            buttons = d->pboxOkCancel;
            dialog.reset(d);
        } else {
            auto* d = new SSH2::PasswordPropertiesDialog(config, &uploader, nullptr);
            panel = d->GetPanel();
            buttons = d->pboxOkCancel;
            dialog.reset(d);
        }
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
        if (c.stored) {
            EXPECT_TRUE(panel->pchkStorePassword->isChecked());
            EXPECT_EQ(panel->peditPassword->text(), "********");
            EXPECT_EQ(panel->peditPasswordConfirm->text(), "********");
        }
        c.act(panel);
        buttons->button(QDialogButtonBox::Ok)->click();
        QApplication::processEvents();
        EXPECT_EQ(!dialog->isVisible(), c.closes);
        if (!c.closes) {
            EXPECT_EQ(panel->plabelPasswordMessage->text(), "Passwords do not match.");
            EXPECT_TRUE(panel->peditPassword->hasFocus());
            twtest::SaveScreenshot(dialog.get(), local ? "change_local_password_mismatch" : "password_properties_mismatch");
        }
        EXPECT_EQ(config->HasSavedPassword(), c.savedAfter);
        EXPECT_STREQ(config->GetPassword().GetString(), c.passwordAfter);
        std::string ini = saved.SaveAndRead();
        EXPECT_EQ(ini.find("Password V2\"=02:") != std::string::npos, c.savedAfter && *c.passwordAfter) << ini;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordProperties,
    ::testing::Values(
        StoreCase{"stored_untouched_kept", "secret", [](CommonChangePasswordPlugin*) {}, true, true, "secret"},
        StoreCase{"focus_and_leave_untouched_kept", "secret",
                  [](CommonChangePasswordPlugin* p) {
                      Focus(p->peditPassword);
                      EXPECT_EQ(p->peditPassword->text(), "");
                      EXPECT_EQ(p->peditPasswordConfirm->text(), "");
                      Focus(p->pchkStorePassword);
                      EXPECT_EQ(p->peditPassword->text(), "********");
                      EXPECT_EQ(p->peditPasswordConfirm->text(), "********");
                  },
                  true, true, "secret"},
        StoreCase{"different_entries_stay_open", "secret",
                  [](CommonChangePasswordPlugin* p) {
                      TypeInto(p->peditPassword, "one");
                      TypeInto(p->peditPasswordConfirm, "two");
                  },
                  false, true, "secret"},
        StoreCase{"equal_entries_replace", "secret",
                  [](CommonChangePasswordPlugin* p) {
                      TypeInto(p->peditPassword, "fresh");
                      TypeInto(p->peditPasswordConfirm, "fresh");
                  },
                  true, true, "fresh"},
        StoreCase{"unchecked_forgets", "secret", [](CommonChangePasswordPlugin* p) { p->pchkStorePassword->click(); },
                  true, false, ""},
        StoreCase{"two_empty_entries_store_empty", nullptr,
                  [](CommonChangePasswordPlugin* p) {
                      p->pchkStorePassword->click();
                      EXPECT_TRUE(p->peditPassword->isEnabled());
                  },
                  true, true, ""}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

TEST(PasswordPropertiesWithoutPassphrase, EveryControlIsDisabledAndOkWritesNothing)
{
    conntest::SavedSession saved;
    SFTPConfig* config = saved.Load(22, "alice");
    config->SetPassword("secret");
    std::string before = saved.SaveAndRead();
    SetConfigPassphraseUnavailable(1);
    {
        SSH2::PasswordPropertiesDialog dialog(config, nullptr, nullptr);
        CommonChangePasswordPlugin* p = dialog.GetPanel();
        for (QWidget* w : std::initializer_list<QWidget*>{p->pchkStorePassword, p->peditPassword,
                                                          p->peditPasswordConfirm, p->plabelConfirmPassword,
                                                          p->plabelPasswordMessage})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        dialog.show();
        twtest::SaveScreenshot(&dialog, "password_properties_no_passphrase");
        dialog.pboxOkCancel->button(QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(dialog.isVisible());
    }
    SetConfigPassphraseUnavailable(0);
    EXPECT_EQ(saved.SaveAndRead(), before);
}

TEST(PasswordPropertiesRemote, ChangePasswordRunsTheUploadWithoutAKey)
{
    conntest::SavedSession saved;
    SFTPConfig* config = saved.Load(22, "alice");
    config->SetPassword("secret");
    RecordingUploader uploader;
    SSH2::PasswordPropertiesDialog dialog(config, &uploader, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "PasswordPropertiesDialogClass");
    EXPECT_EQ(dialog.windowTitle(), "Password Properties");
    twtest::SaveScreenshot(&dialog, "password_properties");
    dialog.pbtnChangePassword->click();
    EXPECT_EQ(uploader.calls, std::vector<std::string>{"(none)"});
    EXPECT_EQ(uploader.lastParent, &dialog);

    SSH2::ChangeLocalPasswordDialog local(config, nullptr);
    local.show();
    EXPECT_EQ(local.objectName(), "ChangeLocalPasswordDialogClass");
    EXPECT_FALSE(local.findChild<QPushButton*>("pbtnChangePassword"));
    twtest::SaveScreenshot(&local, "change_local_password");
}

}  // namespace
